#include "ui/FormPlaceholders.h"

FramelessWindow *Form_download = nullptr;
FramelessWindow *Form28 = nullptr;
FramelessWindow *Form_Network = nullptr;
FramelessWindow *Form_about = nullptr;
FramelessWindow *Form_help = nullptr;
FramelessWindow *Form_WAVEFILE = nullptr;
