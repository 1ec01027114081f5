// Numbers that the launcher's code and its resource scripts share. The resource
// compiler reads this file too, so it holds plain #defines and nothing else.
#ifndef SKV_RESOURCE_H
#define SKV_RESOURCE_H

// Icon groups: the shell's icon for the file, and the window class's large and small icons.
#define IDI_APPLICATION_ICON 101
#define IDI_CLASS_LARGE_ICON 107
#define IDI_CLASS_SMALL_ICON 108

// The choice window's dialog template.
#define IDD_CHOICE_WINDOW 107

// Strings: the caption's text (never loaded: the window takes it from its language
// table) and the window-class name, which must equal the template's class field.
#define IDS_CAPTION_TEXT 103
#define IDS_WINDOW_CLASS_NAME 109

// The background picture.
#define IDB_BACKGROUND_PICTURE 129

// The choice window's buttons, in their tab order.
#define IDC_DIRECTX9_BUTTON 1000
#define IDC_DIRECTX10_BUTTON 1001
#define IDC_CLOSE_BUTTON 1002

#endif
