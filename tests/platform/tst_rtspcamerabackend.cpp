// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "devicelink/devicerules.h"
#include "devicelink/hnetdevice.h"
#include "devicelink/rtspcamerabackend.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

RtspCamera camera(const char *main, const char *sub = "")
{
    return {QString::fromLatin1(main), QString::fromLatin1(sub)};
}

} // namespace

class TestRtspCameraBackend : public QObject
{
    Q_OBJECT

private slots:
    void fromText_partsMainAndSub_data();
    void fromText_partsMainAndSub();
    void urls_standInFlatOrder();
    void urls_areOnePerChannel_withoutSubStreams();
    void missingSubStream_isTheMainOne();
    void device_isConnectedAndOfRtsp();
    void withoutCameras_thereIsNothing();
    void serial_isTheHostOfTheFirst_unlessGiven();
    void host_holdsNothingOfTheUser_data();
    void host_holdsNothingOfTheUser();
    void getCodecInfo_knowsNothing_andIsNoFailure();
    void getCodecInfo_isWhatWasSet();
    void setCamera_changesItsAddressesAlone();
    void framesRecordingsAndTalk_areRefused();
    void addresses_mayBeAskedWhileTheyChange();
};

void TestRtspCameraBackend::fromText_partsMainAndSub_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("sub");
    const auto row = [](const char *name, const char *text, const char *main, const char *sub) {
        QTest::newRow(name) << QString::fromLatin1(text) << QString::fromLatin1(main)
                            << QString::fromLatin1(sub);
    };
    row("main", "rtsp://h/a", "rtsp://h/a", "");
    row("both", "rtsp://h/a,rtsp://h/b", "rtsp://h/a", "rtsp://h/b");
    row("secure", "rtsps://h/a,rtsps://h/b", "rtsps://h/a", "rtsps://h/b");
    row("blanks", "  rtsp://h/a ,rtsp://h/b ", "rtsp://h/a", "rtsp://h/b");
    row("commas", "rtsp://h/a,b?c=1,2,rtsp://h/d,e", "rtsp://h/a,b?c=1,2", "rtsp://h/d,e");
    row("user", "rtsp://u:p,w@h:8554/a", "rtsp://u:p,w@h:8554/a", "");
    row("empty", "", "", "");
    row("no scheme", "h/a", "", "");
    row("other scheme", "http://h/a", "", "");
    row("no host", "rtsp:///a", "", "");
    row("three", "rtsp://h/a,rtsp://h/b,rtsp://h/c", "", "");
    row("bad sub", "rtsp://h/a,rtsp:///b", "", "");
}

void TestRtspCameraBackend::fromText_partsMainAndSub()
{
    QFETCH(QString, text);
    QFETCH(QString, main);
    QFETCH(QString, sub);
    const auto read = RtspCamera::fromText(text);
    QCOMPARE(read.has_value(), !main.isEmpty());
    if (read) {
        QCOMPARE(read->main, main);
        QCOMPARE(read->sub, sub);
    }
}

void TestRtspCameraBackend::urls_standInFlatOrder()
{
    const HNetDevice device(std::make_unique<RtspCameraBackend>(QVector<RtspCamera>{
        camera("rtsp://a/0", "rtsp://a/1"), camera("rtsp://b/0", "rtsp://b/1")}));
    QCOMPARE(device.getChannelCount(), 2);
    QCOMPARE(device.getStreamCountPerChannel(), 2);
    QCOMPARE(device.getStreamCount(), 4);
    const QStringList urls = device.getRtspUrls();
    QCOMPARE(urls.size(), 4);
    QCOMPARE(urls[flatStreamIndex(2, 1, 0)], QStringLiteral("rtsp://b/0"));
    QCOMPARE(urls[flatStreamIndex(2, 0, 1)], QStringLiteral("rtsp://a/1"));
}

void TestRtspCameraBackend::urls_areOnePerChannel_withoutSubStreams()
{
    const HNetDevice device(std::make_unique<RtspCameraBackend>(
        QVector<RtspCamera>{camera("rtsp://a/0"), camera("rtsp://b/0")}));
    QCOMPARE(device.getStreamCountPerChannel(), 1);
    QCOMPARE(device.getRtspUrls(),
             QStringList({QStringLiteral("rtsp://a/0"), QStringLiteral("rtsp://b/0")}));
}

void TestRtspCameraBackend::missingSubStream_isTheMainOne()
{
    const HNetDevice device(std::make_unique<RtspCameraBackend>(
        QVector<RtspCamera>{camera("rtsp://a/0"), camera("rtsp://b/0", "rtsp://b/1")}));
    QCOMPARE(device.getStreamCount(), 4);
    QCOMPARE(device.getRtspUrls().value(1), QStringLiteral("rtsp://a/0"));
    QCOMPARE(device.getRtspUrls().value(3), QStringLiteral("rtsp://b/1"));
}

void TestRtspCameraBackend::device_isConnectedAndOfRtsp()
{
    const HNetDevice device(
        std::make_unique<RtspCameraBackend>(QVector<RtspCamera>{camera("rtsp://a/0")}));
    QCOMPARE(device.getConnectStatus(), HChannelConnected);
    QCOMPARE(device.getStreamProtocol(), HTransportRtsp);
    QCOMPARE(device.getStreamStatus(0, 0), HChannelConnected);
    QCOMPARE(device.getStreamStatus(0, 1), HChannelDisconnected);
    QCOMPARE(device.getStreamStatus(1, 0), HChannelDisconnected);
    QCOMPARE(device.getStreamStatus(-1, 0), HChannelDisconnected);
}

void TestRtspCameraBackend::withoutCameras_thereIsNothing()
{
    const HNetDevice device(std::make_unique<RtspCameraBackend>(QVector<RtspCamera>()));
    QCOMPARE(device.getChannelCount(), 0);
    QCOMPARE(device.getStreamCount(), 0);
    QVERIFY(device.getRtspUrls().isEmpty());
    QVERIFY(device.serialNumber().isEmpty());
}

void TestRtspCameraBackend::serial_isTheHostOfTheFirst_unlessGiven()
{
    const QVector<RtspCamera> cameras{camera("rtsp://user:secret@192.0.2.9:554/0")};
    const HNetDevice device(std::make_unique<RtspCameraBackend>(cameras));
    QCOMPARE(device.getIPAddr(), QStringLiteral("192.0.2.9"));
    QCOMPARE(device.serialNumber(), QStringLiteral("192.0.2.9"));
    const HNetDevice named(std::make_unique<RtspCameraBackend>(cameras, QStringLiteral("door")));
    QCOMPARE(named.serialNumber(), QStringLiteral("door"));
}

void TestRtspCameraBackend::host_holdsNothingOfTheUser_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("slash") << "rtsp://user:se/cret@192.0.2.9:554/0";
    QTest::newRow("at sign") << "rtsp://user:se@cret@192.0.2.9:554/0";
    QTest::newRow("both") << "rtsp://user:se@c/ret@192.0.2.9:554/0";
    QTest::newRow("question mark") << "rtsp://user:se?cret@192.0.2.9/0";
    QTest::newRow("hash") << "rtsp://user:se#cret@192.0.2.9";
    QTest::newRow("no user") << "rtsp://192.0.2.9:554/0";
}

/// It stands in logs and windows, so a password that no URL may hold must not come into it.
void TestRtspCameraBackend::host_holdsNothingOfTheUser()
{
    QFETCH(QString, address);
    const HNetDevice device(
        std::make_unique<RtspCameraBackend>(QVector<RtspCamera>{{address, QString()}}));
    QCOMPARE(device.getIPAddr(), QStringLiteral("192.0.2.9"));
    QCOMPARE(device.serialNumber(), QStringLiteral("192.0.2.9"));
}

void TestRtspCameraBackend::getCodecInfo_knowsNothing_andIsNoFailure()
{
    HNetDevice device(
        std::make_unique<RtspCameraBackend>(QVector<RtspCamera>{camera("rtsp://a/0")}));
    HVideoEncPara video;
    HAudioEncPara audio;
    QCOMPARE(device.getCodecInfo(0, 0, video, audio), HRetOk);
    QVERIFY(!video.isValid());
    QVERIFY(!audio.isValid());
    QCOMPARE(device.getCodecInfo(0, 1, video, audio), HRetRefused);
    QCOMPARE(device.getCodecInfo(1, 0, video, audio), HRetRefused);
    QCOMPARE(device.setCodecInfo(1, 0, video, audio), HRetRefused);
}

void TestRtspCameraBackend::getCodecInfo_isWhatWasSet()
{
    HNetDevice device(std::make_unique<RtspCameraBackend>(
        QVector<RtspCamera>{camera("rtsp://a/0"), camera("rtsp://b/0")}));
    HVideoEncPara video;
    video.codecId = HCodecH265;
    video.width = 1280;
    video.height = 720;
    HAudioEncPara audio;
    audio.codecId = HCodecG711A;
    QCOMPARE(device.setCodecInfo(1, 0, video, audio), HRetOk);
    HVideoEncPara told;
    HAudioEncPara toldAudio;
    QCOMPARE(device.getCodecInfo(1, 0, told, toldAudio), HRetOk);
    QVERIFY(told == video);
    QVERIFY(toldAudio == audio);
    HVideoEncPara other;
    QCOMPARE(device.getCodecInfo(0, 0, other, toldAudio), HRetOk);
    QVERIFY(!other.isValid());
}

void TestRtspCameraBackend::setCamera_changesItsAddressesAlone()
{
    auto owned = std::make_unique<RtspCameraBackend>(
        QVector<RtspCamera>{camera("rtsp://a/0"), camera("rtsp://b/0")});
    RtspCameraBackend *backend = owned.get();
    HNetDevice device(std::move(owned));
    HVideoEncPara video;
    video.codecId = HCodecH264;
    HAudioEncPara audio;
    device.setCodecInfo(1, 0, video, audio);
    QVERIFY(backend->setCamera(1, camera("rtsp://c/0", "rtsp://c/1")));
    QCOMPARE(device.getRtspUrls(),
             QStringList({QStringLiteral("rtsp://a/0"), QStringLiteral("rtsp://c/0")}));
    HVideoEncPara told;
    QCOMPARE(device.getCodecInfo(1, 0, told, audio), HRetOk);
    QCOMPARE(told.codecId, 0);
    QVERIFY(!backend->setCamera(2, camera("rtsp://d/0")));
    QVERIFY(!backend->setCamera(-1, camera("rtsp://d/0")));
}

void TestRtspCameraBackend::framesRecordingsAndTalk_areRefused()
{
    HNetDevice device(
        std::make_unique<RtspCameraBackend>(QVector<RtspCamera>{camera("rtsp://a/0")}));
    QCOMPARE(device.enableMediaTransmit(0, 0, true), HRetRefused);
    QCOMPARE(device.vodStart(0, VodStartPara()), HRetRefused);
    QCOMPARE(device.vodDownloadStart(0, VodDownloadPara()), HRetRefused);
    QCOMPARE(device.startTalk(0), HRetRefused);
}

void TestRtspCameraBackend::addresses_mayBeAskedWhileTheyChange()
{
    auto owned = std::make_unique<RtspCameraBackend>(
        QVector<RtspCamera>{camera("rtsp://a/0", "rtsp://a/1")});
    RtspCameraBackend *backend = owned.get();
    HNetDevice device(std::move(owned));
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            while (!stop) {
                const QStringList urls = device.getRtspUrls();
                // Never one of the old and one of the new.
                if (urls.size() != 2 || urls[0].left(8) != urls[1].left(8))
                    ++torn;
                HVideoEncPara video;
                HAudioEncPara audio;
                device.getCodecInfo(0, 1, video, audio);
                device.setCodecInfo(0, 1, video, audio);
                ++asked;
            }
        });
    }
    for (int round = 0; round < 500 || asked < 500; ++round)
        backend->setCamera(0, round % 2 == 0 ? camera("rtsp://b/0", "rtsp://b/1")
                                             : camera("rtsp://a/0", "rtsp://a/1"));
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(torn.load(), 0);
}

QTEST_GUILESS_MAIN(TestRtspCameraBackend)
#include "tst_rtspcamerabackend.moc"
