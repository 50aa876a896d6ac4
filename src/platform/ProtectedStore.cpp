/*
 * Encrypts a secret into a text form and opens it again, with a key file that is created on first
 * use. protect() and reveal() both get the key through loadKey(), which reads the file or makes
 * it, and wipe their copy after the cipher calls. Both must agree on the layout of nonce, cipher
 * text and tag and on the Purpose bytes, or nothing stored earlier opens. reveal() also reads the
 * scrambled form, which needs no key file.
 */
#include "platform/ProtectedStore.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ProtectedStore {

namespace {

constexpr int KeyBytes = 32;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;
// Binds a cipher text to its use: the same key could protect other values later.
constexpr char Purpose[] = "Vantiro Ftppassword";

// The earlier form's key: the first seven characters are combined with these digits, every later
// one with the fixed character.
constexpr char ScrambleDigits[] = "4739182";
constexpr char16_t ScrambleFixed = u'\x17';

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Continues after short reads and interrupted calls. With size 32, a file of 31 bytes fails in the
// loop and one of 33 at the extra read.
bool readAll(int fd, unsigned char *out, int size) {
  int got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size_t(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += int(n);
  }
  char extra;
  return ::read(fd, &extra, 1) == 0; // exactly the key, nothing more
}

bool writeAll(int fd, const unsigned char *data, int size) {
  int put = 0;
  while (put < size) {
    const ssize_t n = ::write(fd, data + put, size_t(size - put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += int(n);
  }
  return true;
}

// Opens the key file: it must be a regular file of ours, readable by nobody else.
bool readKey(const QByteArray &path, unsigned char *key) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The checks use the open descriptor, not the path, so they hold for the very file that is read,
  // even if the name is replaced meanwhile.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  // A key others could read is made private again before it is used.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  ok = ok && readAll(fd, key, KeyBytes);
  ::close(fd);
  return ok;
}

// Makes a new key file: written whole under a temporary name, then linked into place, so that a
// reader never sees a short key and two programs starting at once end up with the same key.
bool makeKey(const QByteArray &path) {
  unsigned char key[KeyBytes];
  if (RAND_bytes(key, KeyBytes) != 1) return false;
  // The process id keeps programs starting together on separate temporary names. The unlink clears
  // a leftover of an earlier process with the same id, which O_EXCL would otherwise refuse.
  const QByteArray temp = path + ".new." + QByteArray::number(qint64(::getpid()));
  ::unlink(temp.constData());
  const int fd =
      ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  // Synced before the link, so that the final name does not appear ahead of the key's bytes
  // reaching the disk.
  const bool written = writeAll(fd, key, KeyBytes) && ::fsync(fd) == 0;
  ::close(fd);
  OPENSSL_cleanse(key, KeyBytes);
  // link() fails when the name exists, where rename() would replace a key that another process has
  // just made and may already have used.
  const bool linked = written && ::link(temp.constData(), path.constData()) == 0;
  ::unlink(temp.constData());
  return linked || errno == EEXIST;
}

bool loadKey(unsigned char *key) {
  const QString file = keyFilePath();
  const QString folder = QFileInfo(file).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
  const QByteArray path = QFile::encodeName(file);
  if (readKey(path, key)) return true;
  // A new key here would make every value stored under the present one impossible to open.
  if (QFileInfo::exists(file)) return false; // there, but not usable: never replaced
  // Read back from the file instead of using the bytes just made, because another process may have
  // linked its key first.
  return makeKey(path) && readKey(path, key);
}

} // namespace

QString keyFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Quorvane Soft/Vantiro/protected.key");
}

QString scrambleCombine(const QString &text) {
  QString out = text;
  for (int i = 0; i < out.size(); ++i) {
    // Indexes 0 to 6 use the seven digits in turn; index 7 and later use the fixed character. XOR
    // makes the step its own inverse.
    const char16_t k = i < 7 ? char16_t(ScrambleDigits[i]) : ScrambleFixed;
    out[i] = QChar(char16_t(out[i].unicode() ^ k));
  }
  return out;
}

bool isScrambled(const QString &stored) { return stored.startsWith(u'P'); }

QString protect(const QString &secret) {
  // Empty but not null, so a caller can tell it from the null string that reports a failure.
  if (secret.isEmpty()) return QStringLiteral("");
  unsigned char key[KeyBytes];
  if (!loadKey(key)) return {};
  const QByteArray plain = secret.toUtf8();
  // GCM cipher text is as long as its plain text: a 10-byte secret takes 12 + 10 + 16 = 38 bytes,
  // which is 52 characters in base64 and 56 with the marker.
  QByteArray out(NonceBytes + plain.size() + TagBytes, '\0');
  auto *nonce = reinterpret_cast<unsigned char *>(out.data());
  auto *cipher = nonce + NonceBytes;
  int len = 0, tail = 0;
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // The order matters: a fresh nonce for each call, since GCM must not repeat one under the same
  // key, then Purpose with a null output, which is authenticated but not stored, then the secret.
  // The tag can be fetched only after the final step.
  const bool ok =
      ctx && RAND_bytes(nonce, NonceBytes) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(Purpose),
                        int(sizeof Purpose - 1)) == 1 &&
      EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                        int(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, cipher + plain.size()) == 1;
  OPENSSL_cleanse(key, KeyBytes);
  if (!ok) return {};
  return Marker + QString::fromLatin1(out.toBase64());
}

std::optional<QString> reveal(const QString &stored) {
  if (stored.isEmpty()) return QString();
  // Drops the leading "P" and undoes the combination. This form carries no tag, so changed
  // characters go unnoticed and give a different text.
  if (isScrambled(stored)) return scrambleCombine(stored.mid(1));
  if (!stored.startsWith(Marker)) return std::nullopt;
  const QByteArray raw =
      QByteArray::fromBase64(stored.mid(Marker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Below 12 + 16 = 28 bytes the nonce and tag do not fit, and cipherSize would turn negative.
  if (raw.size() < NonceBytes + TagBytes) return std::nullopt;
  unsigned char key[KeyBytes];
  if (!loadKey(key)) return std::nullopt;
  const auto *nonce = reinterpret_cast<const unsigned char *>(raw.constData());
  const int cipherSize = int(raw.size()) - NonceBytes - TagBytes;
  const auto *cipher = nonce + NonceBytes;
  QByteArray plain(cipherSize, '\0');
  auto *out = reinterpret_cast<unsigned char *>(plain.data());
  int len = 0, tail = 0;
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // DecryptUpdate writes plain text before anything is verified. The tag is compared in the final
  // step, so the buffer counts only when the whole chain succeeds.
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(Purpose),
                        int(sizeof Purpose - 1)) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &len, cipher, cipherSize) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes,
                          const_cast<unsigned char *>(cipher + cipherSize)) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) == 1;
  OPENSSL_cleanse(key, KeyBytes);
  if (!ok) return std::nullopt;
  return QString::fromUtf8(plain);
}

} // namespace ProtectedStore
