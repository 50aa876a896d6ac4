#pragma once
// `FtpSession`: one FTP account through libcurl: log in, list and change the remote folder, upload
// with progress, delete, stop. Every call but stop and sent blocks: a worker thread makes them.
// The password goes to libcurl as an option, never inside an address, and is never logged.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

struct FtpAccount {
  QString host; // name, IPv4 address or IPv6 address (with or without brackets)
  QString port; // 1 .. 65535 as text
  QString user;
  QString password;
  bool requireTls = false; // refuse the account unless the server switches to TLS (explicit FTPS)
};

struct FtpEntry {
  QString name;
  bool folder = false;
  qint64 size = 0;
};

class FtpSession {
public:
  FtpSession();
  ~FtpSession();
  FtpSession(const FtpSession &) = delete;
  FtpSession &operator=(const FtpSession &) = delete;

  // The host as it goes into an address ("[…]" around an IPv6 address); empty when the host or the
  // port cannot be used: port 1 .. 65535, host without "/", "@", "?", "#", "%", "\", blanks or control
  // characters, and a ":" only in an IPv6 address.
  static QString addressHost(const QString &host, const QString &port);
  // A remote name of one folder entry: not empty, not "." or "..", no "/", CR, LF or NUL.
  static bool isSafeName(const QString &name);
  // The entries of a listing as the server sent it: "MLSD" facts lines when `facts`, else Unix-style
  // "LIST" lines; "." and ".." left out.
  static std::vector<FtpEntry> parseListing(const QByteArray &body, bool facts);

  // Logs in; the current folder becomes the login folder. Any earlier connection ends first.
  bool connect(const FtpAccount &account);
  bool connected() const { return m_connected; }
  // The current remote folder, a full path beginning with "/".
  QString currentDir() const { return m_dir; }
  // Enters `folder`: a name in the current folder or a full path. False (folder kept) when the
  // server does not let us in.
  bool changeDir(const QString &folder);
  bool changeDirUp();
  // The entries of the current folder (without "." and ".."); false when it cannot be listed.
  bool list(std::vector<FtpEntry> &entries);
  // The size of the remote file `name` in the current folder: -1 when there is none, -2 when the
  // folder cannot be listed.
  qint64 remoteSize(const QString &name);
  // Deletes the file `name` of the current folder.
  bool deleteFile(const QString &name);
  // Uploads `localPath` into the current folder as `remoteName`, always from its first byte. The
  // bytes go to a temporary name first and replace `remoteName` only once they are all there: a
  // failed or stopped upload leaves the remote folder as it was.
  bool upload(const QString &localPath, const QString &remoteName);

  // From any thread: the bytes the running upload has sent; stop aborts the running call.
  qint64 sent() const { return m_sent.load(); }
  void stop() { m_stop.store(true); }
  // The last call ended because stop was asked.
  bool stopped() const { return m_wasStopped; }
  // The reason of the last failure, for the log (never holds the password).
  QString lastError() const { return m_error; }
  // Ends the connection.
  void close();

private:
  struct Call;
  bool perform(Call &call);
  QString folderAddress(const QString &path) const;
  bool quote(const QStringList &commands);
  QString freeTempName(const std::vector<FtpEntry> &entries, const QString &name) const;

  void *m_curl = nullptr; // the easy handle, kept between calls so that its connection is reused
  FtpAccount m_account;
  QString m_base; // "ftp://host:port"
  QString m_dir = QStringLiteral("/");
  bool m_connected = false;
  std::atomic<qint64> m_sent{0};
  std::atomic<bool> m_stop{false};
  bool m_wasStopped = false;
  QString m_error;
};
