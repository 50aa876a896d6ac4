#include "ui/FormPlaceholders.h"

FramelessWindow *Form_download = nullptr;
FramelessWindow *Form_Network = nullptr;
FramelessWindow *Form_WAVEFILE = nullptr;
