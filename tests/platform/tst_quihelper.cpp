// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "uitoolkit/quihelper.h"

#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr char kSvg[] = "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                        "<rect width='12' height='24' fill='#ff0000'/>"
                        "<rect x='12' width='12' height='24' fill='#0000ff'/></svg>";

} // namespace

class tst_QUIHelper : public QObject
{
    Q_OBJECT

private:
    QString write(const QString &name, const QByteArray &content) const
    {
        QFile file(m_folder->filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return file.fileName();
    }

    std::unique_ptr<QTemporaryDir> m_folder;

private slots:
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }

    void urlToIp_givesTheHost_data();
    void urlToIp_givesTheHost();
    void checkPath_makesTheFolderWithThoseAboveIt();
    void checkPath_leavesAnExistingFolderAlone();
    void checkPath_ignoresAnEmptyPath();
    void checkPath_survivesAPathThatCannotBeMade();
    void checkPath_takesRelativePathsFromTheWorkingFolder();
    void setSvgIcon_fitsANarrowButton();
    void setSvgIcon_drawsSharplyAtAnySize();
    void setSvgIcon_drawsAllOfItsPixelsOnDenseScreens();
    void setSvgIcon_keepsTheAspectRatio();
    void setSvgIcon_followsTheSizeOfAButtonWithLimits();
    void setSvgIcon_doesNotPushALayoutUp();
    void setSvgIcon_isPaleOnADisabledButton();
    void setSvgIcon_replacesTheFormerPicture();
    void setSvgIcon_leavesNoIcon_whenThereIsNoPicture();
    void setSvgIcon_takesOtherPictures();
    void setSvgIcon_ignoresNoButton();
};

void tst_QUIHelper::urlToIp_givesTheHost_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "  "
                           << "";
    QTest::newRow("scheme only") << "rtsp://"
                                 << "";
    QTest::newRow("address") << "192.168.1.2"
                             << "192.168.1.2";
    QTest::newRow("address, port, path") << "192.168.1.2:554/live"
                                         << "192.168.1.2";
    QTest::newRow("full") << "rtsp://admin:secret@192.168.1.2:8554/live/1"
                          << "192.168.1.2";
    QTest::newRow("no port") << "rtsp://192.0.2.10/stream"
                             << "192.0.2.10";
    QTest::newRow("name") << "http://cam-1.example.org:80"
                          << "cam-1.example.org";
    QTest::newRow("user only") << "http://bob@cam1/x"
                               << "cam1";
    QTest::newRow("at sign in password") << "rtsp://u:p@s@s@192.168.1.2/x"
                                         << "192.168.1.2";
    QTest::newRow("colon in password") << "rtsp://u:p:s@192.168.1.2:554"
                                       << "192.168.1.2";
    QTest::newRow("slash in password") << "rtsp://u:p/s@192.168.1.2:554/x"
                                       << "192.168.1.2";
    QTest::newRow("at sign and slash in password") << "rtsp://u:p@s/s@192.168.1.2:554/x"
                                                   << "192.168.1.2";
    QTest::newRow("slash and at sign in password") << "rtsp://u:p/s@s@192.168.1.2:554/x"
                                                   << "192.168.1.2";
    QTest::newRow("digits and slash in password") << "rtsp://u:12/s@192.168.1.2/x"
                                                  << "192.168.1.2";
    QTest::newRow("slash in user") << "rtsp://u@s/s@192.168.1.2:554/x"
                                   << "192.168.1.2";
    QTest::newRow("credentials without scheme") << "u:p@192.168.1.2:554"
                                                << "192.168.1.2";
    QTest::newRow("at sign in path") << "rtsp://192.168.1.2:554/live@2x"
                                     << "192.168.1.2";
    QTest::newRow("query without path") << "http://cam1?a=b/c@d"
                                        << "cam1";
    QTest::newRow("fragment") << "http://cam1#x"
                              << "cam1";
    QTest::newRow("URL in query") << "cam1/x?to=http://other/"
                                  << "cam1";
    QTest::newRow("URL in password") << "u:a://b@192.168.1.2/x"
                                     << "192.168.1.2";
    QTest::newRow("IPv6") << "rtsp://[fe80::1]:554/x"
                          << "fe80::1";
    QTest::newRow("IPv6 with user") << "rtsp://u:p@[fe80::1%eth0]/x"
                                    << "fe80::1%eth0";
    QTest::newRow("IPv6 in brackets only") << "[::1]"
                                           << "::1";
    QTest::newRow("IPv6 bare") << "fe80::1"
                               << "fe80::1";
    QTest::newRow("IPv6 not closed") << "rtsp://[fe80::1/x"
                                     << "fe80::1";
    QTest::newRow("blanks around") << " rtsp://192.168.1.2/x "
                                   << "192.168.1.2";
    QTest::newRow("port only") << ":554"
                               << "";
}

void tst_QUIHelper::urlToIp_givesTheHost()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QCOMPARE(QUIHelper::urlToIp(url), host);
}

void tst_QUIHelper::checkPath_makesTheFolderWithThoseAboveIt()
{
    const QString path = m_folder->filePath(QString::fromUtf8("a/b b/视频"));
    QUIHelper::checkPath(path);
    QVERIFY(QDir(path).exists());
    QUIHelper::checkPath(m_folder->filePath(QStringLiteral("c/d/")));
    QVERIFY(QDir(m_folder->filePath(QStringLiteral("c/d"))).exists());
}

void tst_QUIHelper::checkPath_leavesAnExistingFolderAlone()
{
    write(QStringLiteral("file"), "x");
    QUIHelper::checkPath(m_folder->path());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("file"));
}

void tst_QUIHelper::checkPath_ignoresAnEmptyPath()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_folder->path()));
    QUIHelper::checkPath(QString());
    QVERIFY(QDir(m_folder->path()).isEmpty());
    QVERIFY(QDir::setCurrent(before));
}

void tst_QUIHelper::checkPath_survivesAPathThatCannotBeMade()
{
    const QString file = write(QStringLiteral("file"), "x");
    QUIHelper::checkPath(file + "/below");
    QUIHelper::checkPath(file);
    QVERIFY(QFileInfo(file).isFile());
}

void tst_QUIHelper::checkPath_takesRelativePathsFromTheWorkingFolder()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_folder->path()));
    QUIHelper::checkPath(QStringLiteral("./x/y"));
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(QDir(m_folder->filePath(QStringLiteral("x/y"))).exists());
}

void tst_QUIHelper::setSvgIcon_fitsANarrowButton()
{
    QPushButton button;
    button.setFixedWidth(20);
    button.show();
    QUIHelper::setSvgIcon(&button, write(QStringLiteral("a.svg"), kSvg));
    QVERIFY(!button.icon().isNull());
    QCOMPARE(button.iconSize(), QSize(16, 16));
    button.resize(20, 10);
    QCOMPARE(button.iconSize(), QSize(6, 6));
    button.resize(20, 2);
    QCOMPARE(button.iconSize(), QSize(1, 1)); // never empty
    button.resize(20, 30);
    QCOMPARE(button.iconSize(), QSize(16, 16));
}

void tst_QUIHelper::setSvgIcon_drawsSharplyAtAnySize()
{
    QPushButton button;
    QUIHelper::setSvgIcon(&button, write(QStringLiteral("a.svg"), kSvg));
    for (const int side : {16, 24, 100, 512}) {
        const QImage image = button.icon().pixmap(side, side).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        // The edge in the middle falls between two pixels, with no mixed colour beside it.
        QCOMPARE(image.pixelColor(side / 2 - 1, side / 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(side / 2, side / 2), QColor(Qt::blue));
    }
}

void tst_QUIHelper::setSvgIcon_drawsAllOfItsPixelsOnDenseScreens()
{
    QPushButton button;
    QUIHelper::setSvgIcon(&button, write(QStringLiteral("a.svg"), kSvg));
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    button.icon().paint(&painter, QRect(0, 0, 31, 31)); // the edge lies at 31 of 62 pixels
    painter.end();
    QCOMPARE(canvas.pixelColor(30, 31), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(31, 31), QColor(Qt::blue));
}

void tst_QUIHelper::setSvgIcon_keepsTheAspectRatio()
{
    QPushButton button;
    QUIHelper::setSvgIcon(&button, write(QStringLiteral("a.svg"), kSvg));
    const QImage image = button.icon().pixmap(60, 20).toImage();
    QCOMPARE(image.size(), QSize(60, 20));
    QCOMPARE(image.pixelColor(10, 10).alpha(), 0);
    QCOMPARE(image.pixelColor(22, 10), QColor(Qt::red));
    QCOMPARE(image.pixelColor(37, 10), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(50, 10).alpha(), 0);
}

void tst_QUIHelper::setSvgIcon_followsTheSizeOfAButtonWithLimits()
{
    QPushButton button;
    button.setFixedSize(48, 40);
    button.show();
    QUIHelper::setSvgIcon(&button, write(QStringLiteral("a.svg"), kSvg));
    QCOMPARE(button.iconSize(), QSize(36, 36));
    button.setFixedSize(64, 64);
    QCOMPARE(button.iconSize(), QSize(60, 60));
}

void tst_QUIHelper::setSvgIcon_doesNotPushALayoutUp()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(&window);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(button);
    const QString svg = write(QStringLiteral("a.svg"), kSvg);
    QUIHelper::setSvgIcon(button, svg);
    const QSize least = window.minimumSizeHint();
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents();
    QVERIFY(button->height() > 300);
    QCOMPARE(window.minimumSizeHint(), least);
}

void tst_QUIHelper::setSvgIcon_isPaleOnADisabledButton()
{
    QPushButton button;
    QUIHelper::setSvgIcon(&button, write(QStringLiteral("a.svg"), kSvg));
    const QImage normal = button.icon().pixmap(16, 16).toImage();
    const QImage disabled = button.icon().pixmap(16, 16, QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), normal.size());
    QVERIFY(disabled.pixelColor(3, 8) != normal.pixelColor(3, 8));
    QVERIFY(disabled.pixelColor(3, 8).saturation() < normal.pixelColor(3, 8).saturation());
}

void tst_QUIHelper::setSvgIcon_replacesTheFormerPicture()
{
    QPushButton button;
    QUIHelper::setSvgIcon(&button, write(QStringLiteral("a.svg"), kSvg));
    const int children = button.children().size();
    QUIHelper::setSvgIcon(
        &button, write(QStringLiteral("b.svg"), QByteArray(kSvg).replace("#ff0000", "#00ff00")));
    QCOMPARE(button.icon().pixmap(16, 16).toImage().pixelColor(3, 8), QColor(Qt::green));
    QCOMPARE(button.children().size(), children);
}

void tst_QUIHelper::setSvgIcon_leavesNoIcon_whenThereIsNoPicture()
{
    QPushButton button;
    const QString good = write(QStringLiteral("a.svg"), kSvg);
    for (const QString &bad :
         {QString(), QStringLiteral(":/primary/none.svg"), m_folder->filePath("none.svg"),
          m_folder->path(), write(QStringLiteral("empty.svg"), ""),
          write(QStringLiteral("text.png"), "no picture")}) {
        QUIHelper::setSvgIcon(&button, good);
        QVERIFY(!button.icon().isNull());
        QUIHelper::setSvgIcon(&button, bad);
        QVERIFY2(button.icon().isNull(), qPrintable(bad));
    }
}

void tst_QUIHelper::setSvgIcon_takesOtherPictures()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    const QString path = m_folder->filePath(QStringLiteral("a.png"));
    QVERIFY(image.save(path));
    QPushButton button;
    QUIHelper::setSvgIcon(&button, path);
    QCOMPARE(button.icon().pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::yellow));
}

void tst_QUIHelper::setSvgIcon_ignoresNoButton()
{
    QUIHelper::setSvgIcon(nullptr, write(QStringLiteral("a.svg"), kSvg));
}

QTEST_MAIN(tst_QUIHelper)
#include "tst_quihelper.moc"
