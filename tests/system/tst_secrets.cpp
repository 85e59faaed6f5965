// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "liveview.h"
#include "mainwindow.h"
#include "options.h"
#include "statistics.h"
#include "streamthreads.h"
#include "support/filecontent.h"
#include "support/loggedtest.h"
#include "support/rtspserver.h"
#include "support/waitfor.h"
#include "theme.h"
#include "vantra.h"
#include "viewgrid.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QMetaProperty>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>

using namespace vantratest;

namespace {

/// A part of every password here; whoever shows one character of these more than none is found.
const char kWord[] = "QZSECRETZQ";
/// With everything that parts an address, so that a careless reader of addresses takes a piece of
/// it for a host or a path.
const char kPassword[] = "QZSECRETZQ@QZSECRETZQ/QZSECRETZQ";
const char kUser[] = "keeper";

QString credentials()
{
    return QStringLiteral("%1:%2").arg(kUser, kPassword);
}

QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

/// Whether there is anything of a password in it, as it is or in a form that anybody can read.
bool tells(const QByteArray &text)
{
    for (const QByteArray &needle :
         {QByteArray(kWord), utf16(kWord), QByteArray(kWord).toHex(),
          credentials().toUtf8().toBase64(), QByteArray(kPassword).toBase64()}) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

/// Processes of this user whose arguments or environment tell a password.
QStringList tellingProcesses()
{
    QStringList found;
    for (const QString &process : QDir("/proc").entryList({"[1-9]*"}, QDir::Dirs)) {
        for (const char *what : {"cmdline", "environ", "comm"}) {
            const QByteArray text = contentOf(QStringLiteral("/proc/%1/%2").arg(process, what));
            if (tells(text))
                found.append(
                    QStringLiteral("%1 of process %2: %3")
                        .arg(what, process, QString::fromUtf8(text).replace(QChar(0), ' ')));
        }
    }
    return found;
}

QByteArray outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        process.kill();
    return process.readAllStandardOutput();
}

/// Windows on the display whose title or any other property tells a password; `seen` counts those
/// that were looked at and bear the title of the viewer.
QStringList tellingWindows(int *seen)
{
    QStringList found;
    const QString tree = QString::fromUtf8(outputOf("xwininfo", {"-root", "-tree"}));
    QRegularExpressionMatchIterator ids = QRegularExpression("0x[0-9a-f]+").globalMatch(tree);
    QSet<QString> done;
    while (ids.hasNext()) {
        const QString id = ids.next().captured();
        if (done.contains(id))
            continue;
        done.insert(id);
        const QByteArray properties = outputOf("xprop", {"-id", id});
        *seen += properties.contains("\"Vantra viewer\"");
        if (tells(properties))
            found.append(QString::fromUtf8(properties));
    }
    if (tells(tree.toUtf8()))
        found.append(tree);
    return found;
}

/// Files below the folder whose name or content tells a password; `count` gets their number.
QStringList tellingFiles(const QString &folder, int *count)
{
    QStringList found;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    for (*count = 0; walk.hasNext();) {
        const QString path = walk.next();
        *count += walk.fileInfo().isFile();
        if (tells(path.toUtf8()) || (walk.fileInfo().isFile() && tells(contentOf(path))))
            found.append(path);
    }
    return found;
}

/// A program that has a folder of its own for all that it writes, and is ended with this object.
struct Program : QProcess
{
    Program(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                 "XDG_RUNTIME_DIR", "TMPDIR"})
            environment.insert(name, folder.path());
        setProcessEnvironment(environment);
        setWorkingDirectory(folder.path());
        start(program, arguments);
        write(input);
        closeWriteChannel();
    }
    ~Program() override
    {
        kill();
        waitForFinished();
    }

    bool ends()
    {
        return waitFor([this] { return state() == NotRunning; }, 60000);
    }
    /// All that it has said so far.
    QByteArray said()
    {
        m_said += readAllStandardOutput() + readAllStandardError();
        return m_said;
    }
    /// Where a password is told by now; with the windows, if it has one.
    QString telling()
    {
        QStringList found = tellingProcesses();
        found += tellingWindows(&windows);
        found += tellingFiles(folder.path(), &files);
        if (tells(said()))
            found.append("output: " + QString::fromUtf8(said()));
        return found.join('\n');
    }

    QTemporaryDir folder;
    int windows = 0; ///< of the viewer, seen by telling()
    int files = 0;

private:
    QByteArray m_said;
};

bool startServer(RtspServer *server, const QString &method = "any")
{
    return server->start({"--camera", "cam:h264:pcma:gop=10", "--camera", "sub:h264:320x180:gop=10",
                          "--authenticate", credentials(), "--auth-method", method});
}

QString unreachable(const QString &rest)
{
    return QStringLiteral("127.0.0.1:%1/%2").arg(QString::number(refusedPort()), rest);
}

/// Texts of a widget and its items that a person or another program can read.
QStringList textsOf(const QWidget *widget)
{
    QStringList texts;
    const QMetaObject *meta = widget->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(widget);
        if (value.canConvert<QString>())
            texts.append(value.toString());
    }
    for (const QByteArray &name : widget->dynamicPropertyNames())
        texts.append(widget->property(name).toString());
    if (const auto *tree = qobject_cast<const QTreeWidget *>(widget)) {
        for (QTreeWidgetItemIterator item(const_cast<QTreeWidget *>(tree)); *item; ++item) {
            for (int column = 0; column < tree->columnCount(); ++column) {
                for (int role = 0; role <= Qt::UserRole + 8; ++role)
                    texts.append((*item)->data(column, role).toString());
            }
        }
    }
    for (const QAction *action : widget->actions())
        texts << action->text() << action->toolTip();
    return texts;
}

} // namespace

/// The password of a camera's address stays with the camera and the library.
class TestSecrets : public LoggedTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void search_findsWhatIsThere();
    void viewer_tellsNothing_whileItPlaysAndRecords_data();
    void viewer_tellsNothing_whileItPlaysAndRecords();
    void viewer_tellsNothing_whenCamerasFail();
    void viewer_tellsNothing_whenItIsRefused_data();
    void viewer_tellsNothing_whenItIsRefused();
    void viewer_tellsNothing_whenItIsKilled();
    void viewer_readsCamerasFromAPipe_withNoneInItsArguments();
    void window_showsNothing_inAnyWidget();
    void examples_tellNothing_data();
    void examples_tellNothing();
    void run_handsCamerasOn_withNoneInItsArguments();
};

void TestSecrets::initTestCase()
{
    theme::apply(*qApp);
    QVERIFY(Vantra::init());
}

void TestSecrets::cleanupTestCase()
{
    Vantra::release();
}

/// What finds nothing proves nothing: the search sees a process, a window and files that do tell.
void TestSecrets::search_findsWhatIsThere()
{
    QVERIFY(tells("x QZSECRETZQ y") && tells(utf16("QZSECRETZQ")) && !tells("QZSECRET"));
    QVERIFY(tells(credentials().toUtf8().toBase64()));
    QVERIFY(tellingProcesses().isEmpty());
    for (const QStringList &arguments :
         {QStringList{"-c", QStringLiteral("read x; : ") + kWord}, QStringList{"-c", "read x"}}) {
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (arguments.last() == "read x")
            environment.insert("CAMERA", kPassword);
        shell.setProcessEnvironment(environment);
        shell.start("sh", arguments);
        QVERIFY(waitFor([] { return !tellingProcesses().isEmpty(); }));
        shell.closeWriteChannel(); // ends it
        QVERIFY(shell.waitForFinished());
    }

    QWidget window;
    window.setWindowTitle(kPassword);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int seen = 0;
    QVERIFY(waitFor([&] { return !tellingWindows(&seen).isEmpty(); }));
    QVERIFY(!QStringList(textsOf(&window)).filter(kWord).isEmpty());

    QTemporaryDir folder;
    int count = 0;
    QFile file(folder.filePath("a"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kPassword) > 0);
    file.close();
    QVERIFY(QDir(folder.path()).mkdir(kWord));
    QCOMPARE(tellingFiles(folder.path(), &count).size(), 2);
    QCOMPARE(count, 1);
}

void TestSecrets::viewer_tellsNothing_whileItPlaysAndRecords_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("basic") << "basic";
    QTest::newRow("digest") << "digest";
}

void TestSecrets::viewer_tellsNothing_whileItPlaysAndRecords()
{
    QFETCH(QString, method);
    RtspServer server;
    QVERIFY2(startServer(&server, method), qPrintable(server.log()));
    Program viewer(VANTRA_VIEWER,
                   {"--verbose", "--record", "--folder", "films", "--screenshot", "shot.png",
                    "--after", "7",
                    server.url("cam", credentials()) + "," + server.url("sub", credentials())});
    QVERIFY(waitFor([&] { return server.stat("clients") >= 1; }));
    QVERIFY(waitFor([&] { return viewer.telling().isEmpty() && viewer.windows > 0; }));
    QCOMPARE(viewer.telling(), QString());
    QVERIFY2(viewer.ends() && viewer.exitCode() == 0, viewer.said());
    QCOMPARE(viewer.telling(), QString());
    QVERIFY2(viewer.said().contains("rtsp://***:***@127.0.0.1"), viewer.said()); // it did log
    QVERIFY2(viewer.said().contains("films/127.0.0.1_"), viewer.said());
    QVERIFY(viewer.files >= 2); // a recording and the screenshot
    QVERIFY2(!tells(server.log().toUtf8()), qPrintable(server.log()));
}

void TestSecrets::viewer_tellsNothing_whenCamerasFail()
{
    RtspServer server;
    QVERIFY2(startServer(&server), qPrintable(server.log()));
    SilentServer silent;
    const QString wrong = credentials() + kWord;
    Program viewer(VANTRA_VIEWER,
                   {"--verbose", "--record", "--seconds", "9", "--folder", "films",
                    server.url("cam", wrong), server.url("none", credentials()),
                    QString(silent.url()).replace("://", "://" + wrong + "@"),
                    "rtsp://" + wrong + "@" + unreachable("x"),
                    "rtsp://" + unreachable("x?user=a&password=") + kPassword + "&n=1",
                    "rtsp://" + unreachable("user=a&password=") + kWord + "&n=1.sdp",
                    "http://" + unreachable("video?user=a&password=") + kPassword});
    QVERIFY(waitFor([&] { return silent.accepted() > 0; }));
    QVERIFY(waitFor([&] { return viewer.telling().isEmpty() && viewer.windows > 0; }));
    QVERIFY(viewer.ends());
    QCOMPARE(viewer.exitCode(), 1);
    QCOMPARE(viewer.telling(), QString());
    QVERIFY2(viewer.said().contains("rtsp://***:***@127.0.0.1"), viewer.said());
    QVERIFY2(viewer.said().contains("The camera refuses the user name"), viewer.said());
    QVERIFY2(viewer.said().contains("password=***"), viewer.said());
}

void TestSecrets::viewer_tellsNothing_whenItIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString address = "keeper:" + QString(kPassword) + "@host";
    QTest::newRow("no scheme") << QStringList{address + "/x"};
    QTest::newRow("port") << QStringList{"rtsp://" + address + ":port/x"};
    QTest::newRow("second address") << QStringList{"rtsp://host/x,rtsp://" + address + ":port/x"};
    QTest::newRow("three addresses")
        << QStringList{QStringLiteral("rtsp://%1,rtsp://%1,rtsp://%1").arg(address)};
    QTest::newRow("option") << QStringList{"--camera=rtsp://" + address + "/x"};
    QTest::newRow("option without a scheme") << QStringList{"--" + address + "/x"};
}

void TestSecrets::viewer_tellsNothing_whenItIsRefused()
{
    QFETCH(QStringList, arguments);
    Program viewer(VANTRA_VIEWER, arguments);
    QVERIFY(viewer.ends());
    QCOMPARE(viewer.exitCode(), 2);
    QVERIFY2(viewer.said().startsWith("vantra-viewer: "), viewer.said());
    QVERIFY2(!tells(viewer.said()), viewer.said());
    // The same from a file.
    Program reader(VANTRA_VIEWER, {"--cameras", "-"}, arguments.first().toUtf8());
    QVERIFY(reader.ends());
    QCOMPARE(reader.exitCode(), 2);
    QVERIFY2(reader.said().contains("line 1 of -"), reader.said());
    QVERIFY2(!tells(reader.said()), reader.said());
}

void TestSecrets::viewer_tellsNothing_whenItIsKilled()
{
    RtspServer server;
    QVERIFY2(startServer(&server), qPrintable(server.log()));
    for (const int signal : {SIGSEGV, SIGABRT, SIGTERM}) {
        Program viewer(VANTRA_VIEWER, {"--verbose", "--record", "--folder", "films",
                                       server.url("cam", credentials())});
        QVERIFY(waitFor([&] { return server.stat("clients") == 1; }));
        QVERIFY(waitFor([&] { return viewer.said().contains("start record"); }));
        QCOMPARE(::kill(pid_t(viewer.processId()), signal), 0);
        QVERIFY(viewer.ends());
        QCOMPARE(viewer.telling(), QString());
        QVERIFY(waitFor([&] { return server.stat("clients") == 0; }));
    }
}

void TestSecrets::viewer_readsCamerasFromAPipe_withNoneInItsArguments()
{
    RtspServer server;
    QVERIFY2(startServer(&server), qPrintable(server.log()));
    const QString list =
        QStringLiteral("# gate\n\n  %1,%2  \n")
            .arg(server.url("cam", credentials()), server.url("sub", credentials()));
    Program viewer(VANTRA_VIEWER, {"--seconds", "5", "--cameras", "-"}, list.toUtf8());
    QVERIFY(viewer.waitForStarted());
    QVERIFY2(viewer.ends() && viewer.exitCode() == 0, viewer.said());
    QVERIFY2(viewer.said().contains("streams 1, with pictures 1"), viewer.said());
    QCOMPARE(viewer.telling(), QString());

    Program lost(VANTRA_VIEWER, {"--cameras", "no/such/file"});
    QVERIFY(lost.ends());
    QCOMPARE(lost.exitCode(), 2);
    QVERIFY2(lost.said().startsWith("vantra-viewer: no/such/file cannot be read"), lost.said());
}

void TestSecrets::window_showsNothing_inAnyWidget()
{
    for (const char *line : {"^\\(ffvdthr\\)", "^\\(ffvdthr\\)open input err\\(rtsp://\\*\\*\\*:"})
        for (const Logger::LogLevel level : {Logger::Warning, Logger::Error})
            log->expectMatching(level, QRegularExpression(line));
    RtspServer server;
    QVERIFY2(startServer(&server), qPrintable(server.log()));
    QTemporaryDir folder;
    {
        MainWindow window("tcp", folder.path());
        window.show();
        QString error;
        for (const QString &address :
             {server.url("cam", credentials()), server.url("cam", credentials() + kWord),
              "rtsp://" + unreachable("x?password=") + kWord,
              "rtsp://" + unreachable("user=a_password=") + kWord}) {
            const CameraAddress camera = CameraAddress::parse(address, &error);
            QVERIFY2(camera.isValid(), qPrintable(error));
            window.addCamera(camera);
        }
        window.toggleAllRecordings();
        const auto *grid = window.findChild<ViewGrid *>();
        QVERIFY(waitFor([&] { return grid->views().at(0)->state() == ViewState::Live; }));
        const auto problemIsTold = [&](int index) {
            return waitFor([&] {
                return window.summaries().value(index).state.contains("refuse",
                                                                      Qt::CaseInsensitive) ||
                       window.summaries().value(index).state.contains("Nothing answers");
            });
        };
        for (int i = 1; i < 4; ++i)
            QVERIFY2(problemIsTold(i), qPrintable(window.summaries().value(i).state));
        grid->views().at(0)->savePicture();
        QVERIFY(!tells(summaryTable(window.summaries(), 0).toUtf8()));
        int texts = 0;
        for (const QWidget *widget : QApplication::allWidgets()) {
            for (const QString &text : textsOf(widget)) {
                texts += !text.isEmpty();
                QVERIFY2(!tells(text.toUtf8()),
                         qPrintable(QString(widget->metaObject()->className()) + ": " + text));
            }
        }
        QVERIFY(texts > 100);
    }
    QVERIFY(waitFor([] { return !streamthreads::anyLeftRuns(); }));
    int files = 0;
    QCOMPARE(tellingFiles(folder.path(), &files), QStringList());
    QVERIFY(files > 0);
    for (const LogCapture::Line &line : log->lines())
        QVERIFY2(!tells(line.text.toUtf8()), qPrintable(line.text));
}

void TestSecrets::examples_tellNothing_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("ends");
    QTest::newRow("play") << VANTRA_PLAY << QStringList() << false;
    QTest::newRow("record") << VANTRA_RECORD << QStringList{"--seconds", "2"} << true;
    QTest::newRow("grid") << VANTRA_GRID << QStringList() << false;
}

void TestSecrets::examples_tellNothing()
{
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    QFETCH(bool, ends);
    RtspServer server;
    QVERIFY2(startServer(&server), qPrintable(server.log()));
    // The library encodes what parts an address; with a number before the slash, a reader that does
    // not takes the user for the host, and the rest of the password for a path.
    for (const QString &address :
         {server.url("cam", credentials()), server.url("none", credentials()),
          server.url("none", "keeper:12/" + QString(kWord)),
          server.url("user=a&password=" + QString(kWord))}) {
        const bool good = address.endsWith("/cam");
        Program host(program, options + QStringList{address});
        if (good) {
            QVERIFY(waitFor([&] { return server.stat("clients") == 1; }));
            QVERIFY(waitFor([&] { return host.telling().isEmpty(); }));
        }
        if (ends) {
            QVERIFY(host.ends());
            QVERIFY2((host.exitCode() == 0) == good, host.said());
        } else if (!good) {
            QVERIFY(waitFor([&] { return host.said().contains("rtsp://"); }));
        }
        QCOMPARE(host.telling(), QString());
        QVERIFY(!good || !ends || host.files > 0);
    }
}

void TestSecrets::run_handsCamerasOn_withNoneInItsArguments()
{
    // A tree in which nothing is installed or built, and whose viewer tells what it was given.
    QTemporaryDir tree;
    const auto script = [&](const QString &name, const QByteArray &text) {
        const QString path = tree.filePath(name);
        QFile file(path);
        return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
               file.write("#!/bin/bash\n" + text) > 0 &&
               file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    QVERIFY(QFile::copy(VANTRA_ROOT "/run", tree.filePath("run")));
    const QByteArray look = "tr '\\0' ' ' </proc/$PPID/cmdline; tr '\\0' ' ' </proc/$$/cmdline\n"
                            "tr '\\0' ' ' </proc/$$/environ\n";
    QVERIFY(script("scripts/install-deps", look) && script("scripts/build", look));
    QVERIFY(script("tests/support/with-display", look + "exec \"$@\""));
    QVERIFY(script("build/release/apps/viewer/vantra-viewer",
                   look + "while [ $# -gt 0 ]; do\n"
                          "  [ \"$1\" != --cameras ] || cat \"$2\" >>cameras; shift\ndone\n"));
    QFile list(tree.filePath("list"));
    QVERIFY(list.open(QIODevice::WriteOnly) && list.write("rtsp://third/x\n") > 0);
    list.close();
    const QString first = "rtsp://keeper:" + QString(kPassword) +
                          "@h/1 2,rtsp://keeper:" + QString(kPassword) + "@h/2";
    for (const char *display : {"", ":0"}) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.remove("WAYLAND_DISPLAY");
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(tree.filePath("run"), {"--camera", first, "--cameras", list.fileName(),
                                         "--camera=rtsp://second/x", "--cameras", "-"});
        run.write("rtsp://fourth/x\n");
        run.closeWriteChannel();
        QVERIFY(waitFor([&] { return run.state() == QProcess::NotRunning; }));
        const QByteArray output = run.readAll();
        QVERIFY2(run.exitCode() == 0, output);
        QVERIFY2(!tells(output), output);
        QVERIFY2(output.contains("vantra-viewer --cameras") && !output.contains("--simulate"),
                 output);
        QCOMPARE(QString::fromUtf8(contentOf(tree.filePath("cameras"))),
                 first + "\nrtsp://second/x\nrtsp://third/x\nrtsp://fourth/x\n");
        QVERIFY(QFile::remove(tree.filePath("cameras")));
    }
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
