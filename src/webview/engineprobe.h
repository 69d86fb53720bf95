// Whether the web engine can run here, found out once per run in a short-lived child process:
// Chromium ends its whole process on some start failures, so nothing in this process touches the
// engine before the child has shown that it works.
#pragma once

#include <QObject>
#include <QString>

class QProcess;

class EngineProbe : public QObject
{
    Q_OBJECT
public:
    enum class Result { Unknown, Works, Failed };

    // The one probe of this run, owned by the application object.
    static EngineProbe &Instance();

    // Starts the child unless it runs or has already shown that the engine works; after a failure a
    // new start tries again. Never waits: the answer comes as Answered().
    void Start();
    Result Current() const { return m_result; }
    QString FailureReason() const { return m_failure; }

    // Readies this process's environment for the engine as the child ran it (sandbox, options);
    // once, before the engine's library is loaded, and only after the child has shown that it
    // works.
    void PrepareEngineInProcess();

signals:
    void Answered();

private:
    explicit EngineProbe(QObject *parent);
    void Finished();

    QProcess *m_process = nullptr;
    Result m_result = Result::Unknown;
    QString m_failure;
    QString m_sandboxOff;
    bool m_prepared = false;
};

// The engine options of every engine of zivode, in this process and in the probe: the user's own
// options (QTWEBENGINE_CHROMIUM_FLAGS) followed by ours.
QByteArray EngineOptions(const QByteArray &userOptions);
