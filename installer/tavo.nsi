; The per-user installer of Tavo: no administrator rights, everything under
; the user's own folders and HKCU. Built by CMake (installer/CMakeLists.txt),
; which passes the paths of the programs and of the icon:
;   makensis -DTAVO_EXE=... -DTAVO_FIX_EXE=... -DTAVO_ICON=... -DOUTPUT=... tavo.nsi
; Silent use: "tavo-setup.exe /S" installs (and starts Tavo again when it was
; running), "uninstall.exe /S" removes the program and keeps the user's data,
; "uninstall.exe /S /REMOVEDATA" removes that too.

; A 64-bit installer for a 64-bit program: it runs where tavo.exe runs,
; also on a Wine without its 32-bit part.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

; The version of the installer and of the Apps list entry comes from the
; version information of tavo.exe itself.
!getdllversion "${TAVO_EXE}" TavoVersion_
!define VERSION "${TavoVersion_1}.${TavoVersion_2}.${TavoVersion_3}"

!define PRODUCT "Tavo"
!define PUBLISHER "Merovintas"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; What tavo.exe shows and holds while it runs (tray/tray_windows.h,
; win/instance_windows.h).
!define TRAY_WINDOW_CLASS "TavoHiddenWindow"
!define INSTANCE_MUTEX "Local\TavoSingleInstance"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\Tavo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PUBLISHER}"

Var WasRunning
Var StillRunning

!define MUI_ICON "${TAVO_ICON}"
!define MUI_UNICON "${TAVO_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Tavo"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

; Ends a running Tavo through its own Quit (WM_CLOSE to its tray window:
; clean-up, icon removed), then waits until the process is gone, which the
; single-instance object outlives by nothing: it closes with the process.
; A Tavo that is still there after 15 s sets StillRunning.
!macro CloseRunningTavo
  StrCpy $WasRunning 0
  StrCpy $StillRunning 0
  FindWindow $0 "${TRAY_WINDOW_CLASS}"
  ${If} $0 <> 0
    StrCpy $WasRunning 1
    DetailPrint "Завершение запущенного Tavo"
    System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
  ${EndIf}
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p.r2'
    ${If} $2 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r2)'
    IntOp $1 $1 + 1
    ${If} $1 >= 75
      DetailPrint "Tavo не завершился за 15 секунд"
      StrCpy $StillRunning 1
      ${Break}
    ${EndIf}
    Sleep 200
  ${Loop}
!macroend

; Stops with a clear word when Tavo did not end: its files cannot be
; replaced or removed while it runs, and half a job would leave either a
; program without its Apps entry or an entry without its program.
!macro StopIfStillRunning WHAT
  ${If} $StillRunning == 1
    MessageBox MB_OK|MB_ICONSTOP "Tavo не завершился за 15 секунд, и ${WHAT} \
      не выполнено: ничего не изменено.$\r$\nЗавершите Tavo (значок у часов → \
      «Выход» или Диспетчер задач) и запустите ${WHAT} снова." /SD IDOK
    SetErrorLevel 3
    Abort "Tavo не завершился: ${WHAT} прервано"
  ${EndIf}
!macroend

Section "-Tavo" SecProgram
  SetShellVarContext current
  !insertmacro CloseRunningTavo
  !insertmacro StopIfStillRunning "установка"
  SetOutPath "$INSTDIR"
  File "/oname=tavo.exe" "${TAVO_EXE}"
  File "/oname=tavo-fix.exe" "${TAVO_FIX_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tavo.lnk" "$INSTDIR\tavo.exe" "" "$INSTDIR\tavo.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Запускать вместе с Windows" SecStartWithWindows
  WriteRegStr HKCU "${RUN_KEY}" "Tavo" '"$INSTDIR\tavo.exe"'
SectionEnd

Section "-Finish"
  ${IfNot} ${SectionIsSelected} ${SecStartWithWindows}
    ReadRegStr $0 HKCU "${RUN_KEY}" "Tavo"
    ${If} $0 == '"$INSTDIR\tavo.exe"'
      DeleteRegValue HKCU "${RUN_KEY}" "Tavo"
    ${EndIf}
  ${EndIf}
  ; An interactive install starts it from the last page; a silent one
  ; brings back the Tavo it ended.
  ${If} ${Silent}
  ${AndIf} $WasRunning == 1
    Exec '"$INSTDIR\tavo.exe"'
  ${EndIf}
SectionEnd

Function .onInit
  ; An upgrade keeps the user's choice: no Run entry then, none now.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    ReadRegStr $1 HKCU "${RUN_KEY}" "Tavo"
    ${If} $1 == ""
      !insertmacro UnselectSection ${SecStartWithWindows}
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "-un.Tavo"
  SetShellVarContext current
  !insertmacro CloseRunningTavo
  !insertmacro StopIfStillRunning "удаление"
  Delete "$INSTDIR\tavo.exe"
  Delete "$INSTDIR\tavo-fix.exe"
  ; A program file that could not go keeps the Apps entry and the
  ; uninstaller with it, so that the uninstall can be run again.
  ${If} ${FileExists} "$INSTDIR\tavo.exe"
  ${OrIf} ${FileExists} "$INSTDIR\tavo-fix.exe"
    MessageBox MB_OK|MB_ICONSTOP "Файлы Tavo в $INSTDIR не удалось удалить: удаление \
      прервано.$\r$\nЗавершите Tavo и запустите удаление снова." /SD IDOK
    SetErrorLevel 3
    Abort "Файлы Tavo остались: удаление прервано"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tavo.lnk"
  ; A portable copy's own entry stays.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Tavo"
  ${If} $0 == '"$INSTDIR\tavo.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "Tavo"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Удалить настройки, выученные слова и свой словарь" SecRemoveData
  SetShellVarContext current
  RMDir /r "$APPDATA\Tavo"
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRemoveData}
  ${EndIf}
FunctionEnd
