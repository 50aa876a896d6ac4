#pragma once
// `FFJoiner`: several media files read one after the other as one stream of one frame size, by an
// encoder input with the options "-f ffjoin" and the joiner's identity as its file name.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace media {

class FFJoiner : public QObject {
  Q_OBJECT
public:
  explicit FFJoiner(QObject *parent = nullptr);
  ~FFJoiner() override;

  // Appends a file after probing it: it must open and hold a picture or sound stream. False (with
  // LastErrMsg) when it does not; the list is then unchanged.
  bool AddFile(const QString &fileName);
  // Empties the list.
  void Clear();
  QStringList Files() const;
  int FileCount() const;
  // The files' lengths added up, in microseconds.
  int64_t Duration() const;

  // Every picture is scaled to this size (720 x 480 unless set).
  void setDesireVideoWidth(int width);
  void setDesireVideoHeight(int height);
  int DesireVideoWidth() const;
  int DesireVideoHeight() const;
  // Fills what a picture kept in its aspect leaves free: a colour name ("Black") or "#RRGGBB".
  // False for a text that names no colour.
  bool setPadColor(const QString &color);
  QString PadColor() const;
  // True: a picture keeps its aspect, padded in the pad colour; false: it is stretched.
  void setKeepAspect(bool keep);
  bool KeepAspect() const;

  // The identity an encoder input names as its file name (a decimal number).
  quint64 identity() const;
  QString identityText() const;

  QString LastErrMsg() const;

  struct Shared;

private:
  std::shared_ptr<Shared> m_shared;
  quint64 m_id = 0;
  QString m_lastError;
};

} // namespace media
