/*
 * Talks to an FTP server through one libcurl handle whose connection is reused from call to call.
 * connect() checks the address, logs in and notes the login folder; the public operations after it
 * refuse to work until that has succeeded. Each request is described by a Call and carried out by
 * perform(), which leaves the reason for a failure in m_error. The current folder is kept here as
 * an absolute path and written into addresses and commands. An upload goes to a temporary name
 * first and is renamed once complete, while a stop request ends running transfers but not the
 * clean-up commands.
 */
#include "platform/FtpSession.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <mutex>

namespace {

// curl's global set-up has to come before the first handle and run once, even when sessions are
// created on several threads.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL *handle(void *p) { return static_cast<CURL *>(p); }

// curl copies each appended string, so the temporary UTF-8 bytes may go, but the list itself must
// outlive the transfer that uses it.
struct SList {
  curl_slist *list = nullptr;
  ~SList() { curl_slist_free_all(list); }
  void add(const QString &line) { list = curl_slist_append(list, line.toUtf8().constData()); }
};

// A folder path split into its names; ".." climbs, "." and empty names are dropped.
QStringList pathNames(const QString &path) {
  // Climbing stops at the root: "/a/../../b" gives just "b".
  QStringList names;
  for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
    if (part == QStringLiteral(".")) continue;
    if (part == QStringLiteral("..")) {
      if (!names.isEmpty()) names.removeLast();
      continue;
    }
    names << part;
  }
  return names;
}

// No names at all give "/", the root.
QString joinPath(const QStringList &names) { return u'/' + names.join(u'/'); }

// FTP commands end at a line break, so one inside a name would turn the rest into a second
// command; a NUL would cut the C string short.
bool hasLineBreakOrNul(const QString &text) {
  return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}

// One machine-readable listing line: "type=dir;size=0;modify=…; name".
bool parseFactsLine(const QString &line, FtpEntry &entry) {
  // Splits at the first "; ", so a name may contain that too: "type=file;size=12; a; b" gives the
  // name "a; b" and the size 12.
  const qsizetype gap = line.indexOf(QStringLiteral("; "));
  if (gap < 0) return false;
  entry.name = line.mid(gap + 2);
  QString type;
  for (const QString &fact : line.left(gap).split(u';', Qt::SkipEmptyParts)) {
    const qsizetype eq = fact.indexOf(u'=');
    if (eq < 0) continue;
    const QString key = fact.left(eq).toLower();
    if (key == QStringLiteral("type")) type = fact.mid(eq + 1).toLower();
    if (key == QStringLiteral("size")) entry.size = std::max<qint64>(0, fact.mid(eq + 1).toLongLong());
  }
  // An entry without a name cannot be chosen, entered or compared with a file to upload.
  if (entry.name.isEmpty() || type == QStringLiteral("cdir") || type == QStringLiteral("pdir")) return false;
  // Any type other than "dir", or none, counts as a file.
  entry.folder = type == QStringLiteral("dir");
  return true;
}

// One Unix-style listing line: "drwxr-xr-x 1 owner group 4096 Jan 01 00:00 name".
bool parseUnixLine(const QString &line, FtpEntry &entry) {
  const QStringList fields = line.simplified().split(u' ');
  // Lines with fewer than nine fields, such as "total 12", are not entries.
  if (fields.size() < 9 || line.isEmpty()) return false;
  // The name is what follows the eighth field, spaces and all.
  qsizetype at = 0;
  // Each search starts where the previous field ended, so a value that occurs twice is found at
  // its own place. The original line is used because simplified() would have collapsed runs of
  // spaces inside the name.
  for (int f = 0; f < 8; ++f) {
    at = line.indexOf(fields[f], at) + fields[f].size();
  }
  entry.name = line.mid(at).trimmed();
  entry.folder = line.startsWith(u'd');
  // A negative size would read as "no such file" where sizes are compared.
  entry.size = std::max<qint64>(0, fields[4].toLongLong());
  // A link line ends in "name -> target"; the part before the arrow is kept, and the entry counts
  // as a file.
  if (line.startsWith(u'l')) entry.name = entry.name.section(QStringLiteral(" -> "), 0, 0);
  return !entry.name.isEmpty();
}

} // namespace

// One request, from its address to its upload source. The curl callbacks get a pointer to it, so
// it must stay in place until perform() returns.
struct FtpSession::Call {
  QString address;
  bool noBody = false;
  QByteArray body;               // what a listing sends back
  const char *listing = nullptr; // the listing command
  SList quote;                   // commands sent before the transfer
  FILE *upload = nullptr;
  qint64 uploadSize = 0;
  bool cleanup = false; // not aborted by stop; short waits
  FtpSession *session = nullptr;
};

FtpSession::FtpSession() { initCurlOnce(); }

FtpSession::~FtpSession() { close(); }

// Can be called repeatedly. The handle owns the connection, so freeing it ends that too; perform()
// makes a new handle when needed.
void FtpSession::close() {
  if (m_curl) curl_easy_cleanup(handle(m_curl));
  m_curl = nullptr;
  m_connected = false;
}

// Returns the host in the form an address needs, or an empty string when host or port is unusable.
// "::1" and "[::1]" both give "[::1]", while "[name]" is refused.
QString FtpSession::addressHost(const QString &host, const QString &port) {
  bool numeric = false;
  const int p = port.trimmed().toInt(&numeric);
  if (!numeric || p < 1 || p > 65535) return {};
  if (host.isEmpty()) return {};
  // Characters such as "/", "@" or "#" would shift where the address's user, host and path begin
  // and end.
  for (const QChar c : host)
    if (c.isSpace() || c.unicode() < 0x20 || c == u'\x7f' || QStringLiteral("/@?#%\\").contains(c)) return {};
  QString bare = host;
  if (host.startsWith(u'[') && host.endsWith(u']')) bare = host.mid(1, host.size() - 2);
  // The port is passed separately, so a colon can only belong to an IPv6 address; "name:21" fails
  // inet_pton and is refused.
  if (bare.contains(u':')) {
    in6_addr address{};
    if (inet_pton(AF_INET6, bare.toLatin1().constData(), &address) != 1) return {};
    return u'[' + bare + u']';
  }
  if (bare != host || bare.contains(u'[') || bare.contains(u']')) return {};
  return host;
}

// The name has to be a single path part, because callers append it to the current folder: "..", or
// anything with a "/", would lead elsewhere.
bool FtpSession::isSafeName(const QString &name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(u'/') && !hasLineBreakOrNul(name);
}

QString FtpSession::folderAddress(const QString &path) const {
  // "%2F" first: the path counts from the server's root, not from the login folder.
  QString address = m_base + QStringLiteral("/%2F/");
  for (const QString &name : pathNames(path))
    address += QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'/';
  return address;
}

// Does one transfer and blocks until it ends. Stop requests take effect through the callbacks set
// here, since nothing else runs on this thread meanwhile.
bool FtpSession::perform(Call &call) {
  if (!m_curl) m_curl = curl_easy_init();
  CURL *c = handle(m_curl);
  if (!c) {
    m_error = QStringLiteral("no libcurl handle");
    return false;
  }
  // Options are set anew for every call; the connection stays open between calls.
  curl_easy_reset(c);
  char errors[CURL_ERROR_SIZE] = {};
  const QByteArray address = call.address.toUtf8();
  const QByteArray user = m_account.user.toUtf8();
  const QByteArray password = m_account.password.toUtf8();
  curl_easy_setopt(c, CURLOPT_URL, address.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
  curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
  // With requireTls the call fails unless the connection can be encrypted; otherwise encryption is
  // tried and the session goes on without it if the server declines.
  curl_easy_setopt(c, CURLOPT_USE_SSL, long(m_account.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, call.cleanup ? 5L : 15L);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, call.cleanup ? 5L : 30L);
  // A transfer that stalls for a minute fails instead of hanging.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &call);
  curl_easy_setopt(
      c, CURLOPT_XFERINFOFUNCTION,
      +[](void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) -> int {
        // A non-zero return aborts the transfer. Clean-up calls return 0 even while the stop flag
        // is set, so a partial file can still be deleted after a stop.
        auto *self = static_cast<Call *>(data);
        if (self->upload) self->session->m_sent.store(qint64(ulnow));
        return !self->cleanup && self->session->m_stop.load() ? 1 : 0;
      });
  // Without a body there is no data transfer: the call just logs in, enters the address's folder
  // and sends any quoted commands.
  if (call.noBody) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (call.quote.list) curl_easy_setopt(c, CURLOPT_QUOTE, call.quote.list);
  if (call.listing) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.listing);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &call.body);
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char *ptr, size_t size, size_t n, void *data) -> size_t {
          // Returning fewer bytes than were offered would make curl fail the transfer.
          static_cast<QByteArray *>(data)->append(ptr, qsizetype(size * n));
          return size * n;
        });
  }
  if (call.upload) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(call.uploadSize));
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(c, CURLOPT_READDATA, &call);
    curl_easy_setopt(
        c, CURLOPT_READFUNCTION, +[](char *buffer, size_t size, size_t n, void *data) -> size_t {
          auto *self = static_cast<Call *>(data);
          if (self->session->m_stop.load()) return CURL_READFUNC_ABORT;
          const size_t got = std::fread(buffer, 1, size * n, self->upload);
          // A return of 0 means end of data to curl, so a read error has to be reported as an
          // abort instead.
          if (got == 0 && std::ferror(self->upload)) return CURL_READFUNC_ABORT;
          return got;
        });
  }
  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) return true;
  // An upload that fails in some other way while the stop flag is set counts as stopped as well.
  if (result == CURLE_ABORTED_BY_CALLBACK || (call.upload && m_stop.load())) m_wasStopped = true;
  m_error = QString::fromUtf8(curl_easy_strerror(result));
  if (errors[0]) m_error += QStringLiteral(": ") + QString::fromUtf8(errors);
  return false;
}

// Starts from scratch: the old connection is closed, and a stop requested before this call is
// forgotten. m_connected stays false unless the login succeeds.
bool FtpSession::connect(const FtpAccount &account) {
  close();
  m_stop.store(false);
  m_wasStopped = false;
  m_sent.store(0);
  const QString host = addressHost(account.host.trimmed(), account.port);
  if (host.isEmpty()) {
    m_error = QStringLiteral("host or port not usable");
    return false;
  }
  m_account = account;
  m_base = QStringLiteral("ftp://") + host + u':' + QString::number(account.port.trimmed().toInt());
  Call call;
  call.session = this;
  call.address = m_base + u'/';
  call.noBody = true;
  if (!perform(call)) return false;
  char *entry = nullptr;
  // The text belongs to the handle, so it is copied at once. A login folder that does not start
  // with "/" is replaced by the root.
  curl_easy_getinfo(handle(m_curl), CURLINFO_FTP_ENTRY_PATH, &entry);
  const QString login = entry ? QString::fromUtf8(entry) : QString();
  m_dir = login.startsWith(u'/') ? joinPath(pathNames(login)) : QStringLiteral("/");
  m_connected = true;
  return true;
}

// Takes an absolute path or one relative to the current folder: "../b" from "/a" gives "/b". m_dir
// changes only after the server has accepted the folder, so a failure leaves it as it was.
bool FtpSession::changeDir(const QString &folder) {
  if (!m_connected || hasLineBreakOrNul(folder) || folder.isEmpty()) return false;
  const QString target = joinPath(pathNames(folder.startsWith(u'/') ? folder : m_dir + u'/' + folder));
  Call call;
  call.session = this;
  call.address = folderAddress(target);
  call.noBody = true;
  if (!perform(call)) return false;
  m_dir = target;
  return true;
}

// At the root this resolves to the root again.
bool FtpSession::changeDirUp() { return changeDir(m_dir + QStringLiteral("/..")); }

bool FtpSession::list(std::vector<FtpEntry> &entries) {
  entries.clear();
  if (!m_connected) return false;
  // The machine-readable listing first; servers without it give the Unix-style one.
  for (const char *command : {"MLSD", "LIST"}) {
    // A new Call for each attempt keeps any partial output of a failed MLSD out of the LIST
    // result.
    Call call;
    call.session = this;
    call.address = folderAddress(m_dir);
    call.listing = command;
    if (!perform(call)) {
      // A stop must not be taken for a missing command, or the second listing would be started.
      if (m_wasStopped) return false;
      continue;
    }
    entries = parseListing(call.body, qstrcmp(command, "MLSD") == 0);
    return true;
  }
  return false;
}

// Lines that do not parse are dropped, including the empty piece after the final line break.
std::vector<FtpEntry> FtpSession::parseListing(const QByteArray &body, bool facts) {
  std::vector<FtpEntry> entries;
  for (const QByteArray &raw : body.split('\n')) {
    QString line = QString::fromUtf8(raw);
    if (line.endsWith(u'\r')) line.chop(1);
    FtpEntry entry;
    if (!(facts ? parseFactsLine(line, entry) : parseUnixLine(line, entry))) continue;
    if (entry.name == QStringLiteral(".") || entry.name == QStringLiteral("..")) continue;
    entries.push_back(entry);
  }
  return entries;
}

// Gives -2 when the listing failed and -1 when no file has that name. The parsers never give a
// negative size, so these two cannot be mistaken for one.
qint64 FtpSession::remoteSize(const QString &name) {
  std::vector<FtpEntry> entries;
  if (!list(entries)) return -2;
  for (const FtpEntry &e : entries)
    if (!e.folder && e.name == name) return e.size;
  return -1;
}

// Sends the commands in order over the session's connection; one that the server refuses fails the
// call. Being marked as clean-up, it runs even after a stop request.
bool FtpSession::quote(const QStringList &commands) {
  Call call;
  call.session = this;
  call.address = m_base + u'/';
  call.noBody = true;
  call.cleanup = true;
  for (const QString &command : commands)
    call.quote.add(command);
  return perform(call);
}

bool FtpSession::deleteFile(const QString &name) {
  if (!m_connected || !isSafeName(name)) return false;
  // A full path: the command does not depend on the folder the connection is in.
  return quote({QStringLiteral("DELE ") + joinPath(pathNames(m_dir) << name)});
}

// For "a.wav" it tries "a.wav.part", then "a.wav.part1", "a.wav.part2" and so on until the listing
// has no such entry.
QString FtpSession::freeTempName(const std::vector<FtpEntry> &entries, const QString &name) const {
  for (int n = 0;; ++n) {
    const QString candidate = name + QStringLiteral(".part") + (n ? QString::number(n) : QString());
    if (std::none_of(entries.begin(), entries.end(), [&](const FtpEntry &e) { return e.name == candidate; }))
      return candidate;
  }
}

bool FtpSession::upload(const QString &localPath, const QString &remoteName) {
  m_sent.store(0);
  if (!m_connected || !isSafeName(remoteName)) {
    m_error = QStringLiteral("remote name refused");
    return false;
  }
  std::vector<FtpEntry> entries;
  // The listing is needed to pick a temporary name that overwrites nothing already listed, so
  // without it the upload is not begun.
  if (!list(entries)) return false;
  const QString temp = freeTempName(entries, remoteName);
  std::unique_ptr<FILE, decltype(&std::fclose)> file(
      std::fopen(QFile::encodeName(localPath).constData(), "rb"), &std::fclose);
  if (!file) {
    m_error = QStringLiteral("local file cannot be opened");
    return false;
  }
  // The size is the file's own, in full 64 bits.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const qint64 size = qint64(ftello(file.get()));
  std::rewind(file.get());
  Call call;
  call.session = this;
  call.address = folderAddress(m_dir) + QString::fromLatin1(QUrl::toPercentEncoding(temp));
  call.upload = file.get();
  call.uploadSize = size;
  const QString tempPath = joinPath(pathNames(m_dir) << temp);
  const QString finalPath = joinPath(pathNames(m_dir) << remoteName);
  // RNTO must directly follow RNFR on the same connection, so the two travel in one call.
  const QStringList rename{QStringLiteral("RNFR ") + tempPath, QStringLiteral("RNTO ") + finalPath};
  if (perform(call)) {
    if (quote(rename)) return true;
    // A server that does not rename onto an existing file: the old file goes only now, once the
    // new bytes are all on the server.
    if (quote({QStringLiteral("DELE ") + finalPath}) && quote(rename)) return true;
    // The new bytes stay on the server under the temporary name.
    m_error = QStringLiteral("uploaded, but not renamed: ") + m_error;
    return false;
  }
  // The delete may fail too and overwrite m_error, so the transfer's own reason is kept and put
  // back.
  const QString failure = m_error;
  quote({QStringLiteral("DELE ") + tempPath});
  m_error = failure;
  return false;
}
