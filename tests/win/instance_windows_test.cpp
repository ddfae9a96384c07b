#include "win/instance_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace tavo::win {
namespace {

TEST(SingleInstance, SecondClaimSeesTheObjectAlreadyExists) {
  // The first claim may already be refused when a tavo.exe runs in this
  // Wine session; from here on this process holds the object in any case.
  claimSingleInstance();
  const std::wstring name(kSingleInstanceName);
  const HANDLE second = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second);
  EXPECT_FALSE(claimSingleInstance());
  // What a maintenance command beside the running program asks.
  EXPECT_TRUE(singleInstanceHeld());
}

TEST(ConsoleControl, InterruptWakesTheWaiterAndIsHandled) {
  std::future<void> waiting = std::async(std::launch::async, waitForTermination);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_TRUE(consoleControlHandler(CTRL_C_EVENT));
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // A later wait returns at once: the request is not lost on anyone.
  EXPECT_EQ(std::async(std::launch::async, waitForTermination).wait_for(std::chrono::seconds(5)),
            std::future_status::ready);
  EXPECT_FALSE(consoleControlHandler(0x1234));
}

}  // namespace
}  // namespace tavo::win
