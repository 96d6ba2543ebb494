#include "BriskletCapture/Shell/ScreenProbeChild.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace capture::app {

ProcessScreenProbe::ProcessScreenProbe(QString program, QStringList arguments,
                                       std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments)), deadline_(deadline) {}

std::shared_ptr<ProcessScreenProbe> ProcessScreenProbe::ownExecutable() {
    return std::make_shared<ProcessScreenProbe>(QCoreApplication::applicationFilePath(),
                                                QStringList{QStringLiteral("--check-screen")});
}

ProcessScreenProbe::~ProcessScreenProbe() {
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

namespace {
// Set in the child's environment. An executable that does not answer the probe's switch (a test or
// benchmark linking the application) would start its own probe again in the child, and so on
// without end; the marker stops that at the first generation.
constexpr char probeChildMarker[] = "BRISKLET_SCREEN_PROBE_CHILD";
}  // namespace

void ProcessScreenProbe::run(std::function<void(bool)> done) {
    if (qEnvironmentVariableIsSet(probeChildMarker)) {
        done(false);
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(program_);
    process->setArguments(arguments_);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeChildMarker), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    // Exactly one answer, whichever of exit, launch failure or deadline comes first.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto reply = [answer](bool value) {
        if (!*answer) return;
        auto callback = std::move(*answer);
        *answer = nullptr;
        callback(value);
    };

    auto* deadline = new QTimer(process);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, process, [process, reply] {
        reply(false);
        // A child that outlives the deadline counts as "no"; it is ended outright so that a probe
        // ignoring SIGTERM cannot linger. finished() then frees it.
        process->kill();
    });
    connect(process, &QProcess::finished, process,
            [process, deadline, reply](int code, QProcess::ExitStatus status) {
                deadline->stop();
                reply(status == QProcess::NormalExit && code == 0);
                process->deleteLater();
            });
    connect(process, &QProcess::errorOccurred, process,
            [process, deadline, reply](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart) return;  // crashes also end in finished()
                deadline->stop();
                // start() may report this before it returns; the caller still gets its answer later.
                QMetaObject::invokeMethod(
                    process,
                    [process, reply] {
                        reply(false);
                        process->deleteLater();
                    },
                    Qt::QueuedConnection);
            });
    deadline->start(deadline_);
    process->start();
}

}  // namespace capture::app
