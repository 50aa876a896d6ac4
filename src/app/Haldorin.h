#pragma once
// The main window.
#include "model/MyType.h"
#include "platform/FramelessWindow.h"

#include <vector>

class TKroButton;

class THaldorin : public FramelessWindow {
  Q_OBJECT
public:
  explicit THaldorin(QWidget *parent = nullptr);

  TKroButton *kwosys_close = nullptr;

  // The creation work; false when the program cannot go on (the reason was shown).
  bool FormCreate();
};

extern THaldorin *Haldorin;

// The profile catalogue: built-in profiles (0..LastBuiltinFormat), then the user profiles.
extern std::vector<TFormat> Formats;
extern int LastBuiltinFormat;
extern int CurrentFormat;

// The start-up failure text; the three-digit code follows it.
inline constexpr const char16_t *InitFailedText = u"初期化失敗しました。もう一度インストールしてください！ コード=";
