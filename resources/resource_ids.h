// Ids of the program's resources and commands, shared by the resource script and the shell.
// Plain #defines only: the resource compiler reads this file too.
#pragma once

// String table.
#define IDS_BAD_KEY 2
#define IDS_CONFIRM_DELETE 3
#define IDS_WRONG_KEY 4
#define IDS_DELETE_TITLE 5
#define IDS_ERROR_TITLE 6
#define IDS_DAMAGED 7
#define IDS_BAD_DIRECTORY 8
#define IDS_WARNING_TITLE 9
#define IDS_OVERWRITE 10
#define IDS_OVERWRITE_TITLE 11
#define IDS_DONE 12
#define IDS_DONE_TITLE 13
#define IDS_WRITE_FAILED 14
#define IDS_SHORT_NAME 15
#define IDS_WIPE_PROGRESS 16

// Icon, menu and dialogs.
#define IDI_KOVESSA 101
#define IDM_MAIN 102
#define IDD_ABOUT 103
#define IDD_UNLOCK 104
#define IDD_DIRECTORY 105

// Menu commands.
#define IDM_UNLOCK 40001
#define IDM_EXIT 40002
#define IDM_ABOUT 40003

// Controls. The file list is a child of the main window, the others live in the dialogs.
#define IDC_KEY 1000
#define IDC_PATH 1001
#define IDC_DIRLIST 1002
#define IDC_DRIVELIST 1003
#define IDC_FILELIST 1000
