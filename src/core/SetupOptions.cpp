/*
 * Builds the table of [Setup] keys for a given environment and reads settings through it. A read
 * goes from the key name through keySpec to a KeySpec, then to readValue, which asks the ini file
 * and corrects an index outside its list. readDialogValues repeats that path for the dialog's
 * keys. The write functions go straight to the file, without the table or its checks.
 */
#include "core/SetupOptions.h"

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace SetupOptions {

Environment Environment::current(const QString &dataFolder) {
  Environment env;
  env.programFolder = ProgramFolder::path();
  env.dataFolder = dataFolder;
  // Held at 1 or more whatever Qt reports, because keyTable makes the CpuCore list from it.
  env.processorCount = std::max(1, QThread::idealThreadCount());
  return env;
}

std::vector<KeySpec> keyTable(const Environment &env) {
  using K = KeyType;
  // Repeats the guard for an Environment filled in by hand. With 8 cores CpuCore takes 0 to 7 and
  // defaults to 7, the last item.
  const int cores = std::max(1, env.processorCount);
  const QString outputFolder = env.dataFolder + QStringLiteral("OutputVideo/");
  // An empty data folder is ruled out first: the path would be the relative "OutputVideo/" and be
  // looked up in the current directory.
  const bool outputExists = !env.dataFolder.isEmpty() && QFileInfo(outputFolder).isDir();
  return {
      {SetupKey::OutputDIR, K::Text, outputExists ? outputFolder : env.programFolder, 0},
      {SetupKey::BatchCount, K::Integer, 0, BatchCountItems},
      {SetupKey::ThreadMode, K::Integer, NormalPriority, ThreadModeItems},
      {SetupKey::CpuCore, K::Integer, cores - 1, cores},
      {SetupKey::GPU, K::Boolean, true, 0},
      {SetupKey::Sound, K::Boolean, true, 0},
      {SetupKey::SoundFile, K::Text, env.programFolder + QStringLiteral("Complete.wav"), 0},
      {SetupKey::Updata, K::Boolean, true, 0},
      {SetupKey::Autoupdata, K::Integer, 0, AutoupdataItems},
      {SetupKey::Date, K::Text, QStringLiteral("2010-02-02"), 0},
      {SetupKey::Date_count, K::Integer, 0, 0},
      {SetupKey::Download_Thread, K::Integer, 10, DownloadThreadItems},
      {SetupKey::LoadDVDTip, K::Boolean, true, 0},
      {SetupKey::DownFilePath, K::Text, env.dataFolder + QStringLiteral("Download_Video/"), 0},
      {SetupKey::ENDTips, K::Integer, 0, 0},
      {SetupKey::FtpHostname, K::Text, QString(), 0},
      {SetupKey::FtpPort, K::Text, QStringLiteral("21"), 0},
      {SetupKey::Ftpusername, K::Text, QString(), 0},
      {SetupKey::FtpDir, K::Text, QString(), 0},
      {SetupKey::Ftppassword, K::Text, QString(), 0},
      {SetupKey::AutoFtp, K::Boolean, false, 0},
      {SetupKey::UpdateSite, K::Text, QString::fromLatin1(DefaultUpdateSite), 0},
      {SetupKey::FtpRequireTls, K::Boolean, false, 0},
  };
}

KeySpec keySpec(const QString &key, const Environment &env) {
  for (KeySpec &spec : keyTable(env))
    if (spec.key.compare(key, Qt::CaseInsensitive) == 0) return spec;
  // The empty spec has type Text, so callers that may pass an unknown name must test its key
  // before reading with it.
  return {};
}

QVariant readValue(const QString &iniPath, const KeySpec &spec) {
  const IniFile ini(iniPath);
  switch (spec.type) {
  case KeyType::Boolean:
    return ini.readBool(SetupKey::Section, spec.key, spec.defaultValue.toBool());
  case KeyType::Text:
    return ini.readString(SetupKey::Section, spec.key, spec.defaultValue.toString());
  case KeyType::Integer:
    break;
  }
  const int fallback = spec.defaultValue.toInt();
  int value = ini.readInteger(SetupKey::Section, spec.key, fallback);
  // A list size of 0 marks a plain number, returned unchecked. Otherwise a BatchCount of 15
  // becomes its default 0, while a Download_Thread of 5 first becomes the default 10 and then, as
  // the list has one item, 0.
  if (spec.listSize > 0) {
    const auto inList = [&spec](int i) { return i >= 0 && i < spec.listSize; };
    if (!inList(value)) value = fallback;
    if (!inList(value)) value = 0;
  }
  return value;
}

Values readDialogValues(const QString &iniPath, const Environment &env) {
  // Each read builds the table again, including its folder check, so this suits filling a dialog,
  // not a tight loop.
  const auto read = [&](const QString &key) { return readValue(iniPath, keySpec(key, env)); };
  Values v;
  v.soundFile = read(SetupKey::SoundFile).toString();
  v.batchCount = read(SetupKey::BatchCount).toInt();
  v.threadMode = read(SetupKey::ThreadMode).toInt();
  v.sound = read(SetupKey::Sound).toBool();
  v.updata = read(SetupKey::Updata).toBool();
  v.autoupdata = read(SetupKey::Autoupdata).toInt();
  v.loadDvdTip = read(SetupKey::LoadDVDTip).toBool();
  v.gpu = read(SetupKey::GPU).toBool();
  v.cpuCore = read(SetupKey::CpuCore).toInt();
  v.downloadThread = read(SetupKey::Download_Thread).toInt();
  return v;
}

// Neither the key nor the range is checked here; an index outside its list is stored as given and
// corrected by readValue.
bool writeInteger(const QString &iniPath, const QString &key, int value) {
  return IniFile(iniPath).writeInteger(SetupKey::Section, key, value);
}

bool writeBool(const QString &iniPath, const QString &key, bool value) {
  return IniFile(iniPath).writeBool(SetupKey::Section, key, value);
}

bool writeText(const QString &iniPath, const QString &key, const QString &value) {
  return IniFile(iniPath).writeString(SetupKey::Section, key, value);
}

} // namespace SetupOptions
