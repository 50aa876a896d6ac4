#pragma once
// `Form_WAVEFILE`: placeholder forms for windows whose own units are not written yet.
// Each is a plain, empty borderless window held by its form variable, created at start-up in its
// place of the creation order; a window's own unit replaces its line here when it is written.
#include "controls/FramelessWindow.h"
#include "ui/download/DownloadDialog.h"       // the download dialog has its own unit
#include "ui/editors/CropEditor.h"            // the crop editor has its own unit
#include "ui/editors/EffectsEditor.h"         // the effects editor has its own unit
#include "ui/editors/TrimEditor.h"            // the trim editor has its own unit
#include "ui/merge/MergeEditor.h"             // the merge editor has its own unit
#include "ui/preview/PreviewWindow.h"         // the preview player has its own unit
#include "ui/settings/OutputSettingsDialog.h" // the output settings dialog has its own unit
#include "ui/update/InfoWindows.h"            // the about and help windows have their own unit
#include "ui/update/NewVersionWindow.h"       // the new-version window has its own unit
#include "ui/upload/FtpUploadDialog.h"        // the FTP upload dialog has its own unit

extern FramelessWindow *Form_WAVEFILE; // hidden silent-audio writer
