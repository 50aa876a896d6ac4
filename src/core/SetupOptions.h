#pragma once
// `SetupKey`, `SetupOptions`: the [Setup] section of Se001.ini: its keys, their defaults and allowed values,
// the read pass of the options dialog and the write of one key. Nothing is cached: every call opens the file
// anew.
#include <QString>
#include <QVariant>
#include <vector>

namespace SetupKey {
inline const QString Section = QStringLiteral("Setup");
inline const QString OutputDIR = QStringLiteral("OutputDIR");
inline const QString BatchCount = QStringLiteral("BatchCount");
inline const QString ThreadMode = QStringLiteral("ThreadMode");
inline const QString CpuCore = QStringLiteral("CpuCore");
inline const QString GPU = QStringLiteral("GPU");
inline const QString Sound = QStringLiteral("Sound");
inline const QString SoundFile = QStringLiteral("SoundFile");
inline const QString Updata = QStringLiteral("Updata");
inline const QString Autoupdata = QStringLiteral("Autoupdata");
inline const QString Date = QStringLiteral("Date");
inline const QString Date_count = QStringLiteral("Date_count");
inline const QString Download_Thread = QStringLiteral("Download_Thread");
inline const QString LoadDVDTip = QStringLiteral("LoadDVDTip");
inline const QString DownFilePath = QStringLiteral("DownFilePath");
inline const QString ENDTips = QStringLiteral("ENDTips");
inline const QString FtpHostname = QStringLiteral("FtpHostname");
inline const QString FtpPort = QStringLiteral("FtpPort");
inline const QString Ftpusername = QStringLiteral("Ftpusername");
inline const QString FtpDir = QStringLiteral("FtpDir");
inline const QString Ftppassword = QStringLiteral("Ftppassword");
inline const QString AutoFtp = QStringLiteral("AutoFtp");
inline const QString UpdateSite = QStringLiteral("UpdateSite"); // the update check's web site
inline const QString FtpRequireTls = QStringLiteral("FtpRequireTls"); // refuse FTP servers without TLS
} // namespace SetupKey

namespace SetupOptions {

// Sizes of the option lists whose index a key stores.
inline constexpr int BatchCountItems = 11;    // Auto, 1 .. 10
inline constexpr int ThreadModeItems = 6;     // Idle .. Highest
inline constexpr int AutoupdataItems = 3;     // every day, 7 days, 30 days
inline constexpr int DownloadThreadItems = 1; // the single "99"
inline constexpr int NormalPriority = 3;
// The maker's web site: the update check and the pages the windows open.
inline constexpr const char *DefaultUpdateSite = "https://www.quorvanesoft.com";

// What the context-dependent defaults depend on.
struct Environment {
  QString programFolder; // "/"-terminated
  QString dataFolder;    // "/"-terminated; may be empty where only the dialog's keys matter
  int processorCount = 1;
  // The program folder, the data folder and the processor count of this run.
  static Environment current(const QString &dataFolder = {});
};

enum class KeyType { Integer, Boolean, Text };

struct KeySpec {
  QString key;
  KeyType type = KeyType::Text;
  QVariant defaultValue;
  int listSize = 0; // > 0: the value is an index into a list of that many items
};

// Every [Setup] key the program reads or writes, with its default in `env`.
std::vector<KeySpec> keyTable(const Environment &env);
// One entry of the table; a spec with an empty key when there is none of that name.
KeySpec keySpec(const QString &key, const Environment &env);

// Reads one key as its type (int, bool or QString), with the table's fall-backs: a missing or
// unparsable value gives the default; an index outside its list gives the default, and where even
// the default is outside the list (the download task list), its first item.
QVariant readValue(const QString &iniPath, const KeySpec &spec);

// The values the options dialog puts into its controls at creation, from one read pass.
struct Values {
  QString soundFile;
  int batchCount = 0;
  int threadMode = NormalPriority;
  bool sound = true;
  bool updata = true;
  int autoupdata = 0;
  bool loadDvdTip = true;
  bool gpu = true;
  int cpuCore = 0;
  int downloadThread = 0;
};
Values readDialogValues(const QString &iniPath, const Environment &env);

// Writes one [Setup] key at once; false when the file cannot be saved.
bool writeInteger(const QString &iniPath, const QString &key, int value);
bool writeBool(const QString &iniPath, const QString &key, bool value);
bool writeText(const QString &iniPath, const QString &key, const QString &value);

} // namespace SetupOptions
