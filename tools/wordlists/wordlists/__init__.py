"""Building blocks of the word-list pipeline (see ../build_lists.py)."""
