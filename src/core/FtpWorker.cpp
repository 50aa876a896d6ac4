#include "core/FtpWorker.h"

FtpWorker::FtpWorker() : m_session(std::make_unique<FtpSession>()) {
  m_thread.setObjectName(QStringLiteral("FtpWorker"));
  m_inThread = new QObject; // deleted in the destructor once the thread has ended
  m_inThread->moveToThread(&m_thread);
  m_thread.start();
}

FtpWorker::~FtpWorker() {
  m_session->stop();
  m_thread.quit();
  m_thread.wait();
  delete m_inThread;
  m_session.reset();
}
