// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "core_codec/codeccompat_p.h"
#include "core_ffmpeg/ffmpegcompat.h"
#include "core_ffmpeg/ffmpeghelper.h"
#include "core_ffmpeg/ffmpegptr.h"
#include "core_videobase/abstractvideothread.h"
#include "support/clipmaker.h"
#include "support/pixels.h"
#include "support/rtspserver.h"
#include "support/tcpsource.h"
#include "support/waitfor.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace vantratest;

namespace {

/// Calls a function on a thread of its own while the test's event loop runs, as a stream thread
/// does.
template<typename Function>
auto onThread(Function function)
{
    decltype(function()) result{};
    std::unique_ptr<QThread> thread(QThread::create([&] { result = function(); }));
    thread->start();
    if (!waitFor([&] { return thread->isFinished(); }))
        qFatal("the call does not return");
    return result;
}

AVPacketPtr packetOf(const QByteArray &data)
{
    AVPacketPtr packet(av_packet_alloc());
    av_new_packet(packet.get(), data.size());
    memcpy(packet->data, data.constData(), static_cast<size_t>(data.size()));
    return packet;
}

AVCodecContextPtr openDecoder(AVCodecID id)
{
    const AVCodec *codec = avcodec_find_decoder(id);
    AVCodecContextPtr ctx(avcodec_alloc_context3(codec));
    return avcodec_open2(ctx.get(), codec, nullptr) < 0 ? AVCodecContextPtr() : std::move(ctx);
}

/// A format context with one stream of the time base given.
AVFormatInputPtr contextWithStream(AVRational timeBase)
{
    AVFormatInputPtr ctx(avformat_alloc_context());
    avformat_new_stream(ctx.get(), nullptr)->time_base = timeBase;
    return ctx;
}

/// A planar 4:2:0 picture without padding in memory of the test's own, so that any byte too far is
/// seen by a sanitizer. Samples are numbered.
struct Picture
{
    Picture(int width, int height)
    {
        frame->width = width;
        frame->height = height;
        frame->format = AV_PIX_FMT_YUV420P;
        const int sizes[] = {width * height, (width / 2) * (height / 2),
                             (width / 2) * (height / 2)};
        const int lines[] = {width, width / 2, width / 2};
        for (int i = 0; i < 3; ++i) {
            planes[i].reset(new quint8[static_cast<size_t>(sizes[i])]);
            for (int at = 0; at < sizes[i]; ++at)
                planes[i][at] = static_cast<quint8>(100 * i + at);
            bytes[i] = sizes[i];
            frame->data[i] = planes[i].get();
            frame->linesize[i] = lines[i];
        }
    }
    QByteArray plane(int i) const
    {
        return QByteArray(reinterpret_cast<const char *>(planes[i].get()), bytes[i]);
    }

    AVFramePtr frame{av_frame_alloc()};
    std::unique_ptr<quint8[]> planes[3];
    int bytes[3] = {};
};

QByteArray numbers(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

} // namespace

class TestFFmpegHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    void checkUrl_emptyIsFalse_evenWithoutTimeout();
    void checkUrl_withoutTimeout_isTrueAndTriesNothing();
    void checkUrl_findsThePort_data();
    void checkUrl_findsThePort();
    void checkUrl_withoutPort_uses554();
    void checkUrl_refused_isFalse();
    void checkUrl_findsAServer_thatBeginsToListenMeanwhile();
    void checkUrl_unanswered_isFalseAfterTheTimeout();
    void checkUrlOfType_data();
    void checkUrlOfType();
    void encodeUrl_data();
    void encodeUrl();

    void decodeFrame_wantingMoreInput_givesAgainAndIsSilent();
    void decodeFrame_decodes();
    void decodeFrame_afterTheEnd_isSilent();
    void decodeFrame_onDamage_isNegative();
    void decodeFrame_takesPacketsAgain_afterSomeThatHeldMoreThanAFrame();
    void decodeFrame_ofNothing_fails();
    void copyParameters_bothWays();
    void packets_areReferencesOrEmpty();

    void packetTime_prefersDts();
    void ptsUs_isTheTimeToWait();
    void delayTime_skipsLongWaits();
    void packetTimes_ofAStrangeStream_areNought();

    void streamAccessors();
    void frameRateOf_data();
    void frameRateOf();
    void defaultBitRate_data();
    void defaultBitRate();

    void hwPixelFormat_isThatOfTheLibraryInUse();
    void getHwFormat_picksTheWantedOne_orNone();
    void errorText_isThatOfFFmpeg();
    void pixelFormatName_data();
    void pixelFormatName();
    void versionString_isFixed();
    void initLib_silencesFFmpegOnce();
    void lists_returnWithoutDevices();

    void rotateFrame_data();
    void rotateFrame();
    void rotateFrame_copiesWhatBelongsToThePicture();
    void rotateFrame_ofOddSizesAndNothing_isSafe();
    void rotateFrame_intoTooSmallABuffer_copiesNothing();

    void socketTimeout_isSetUnderBothNames();
};

// --- Addresses ----------------------------------------------------------------------------------

void TestFFmpegHelper::checkUrl_emptyIsFalse_evenWithoutTimeout()
{
    for (const int timeout : {0, -1, 500}) {
        QTest::ignoreMessage(QtCriticalMsg, "url is empty");
        QVERIFY(!FFmpegHelper::checkUrl(QString(), timeout));
    }
}

void TestFFmpegHelper::checkUrl_withoutTimeout_isTrueAndTriesNothing()
{
    TcpSource source;
    QVERIFY(FFmpegHelper::checkUrl(QStringLiteral("rtsp://192.0.2.1:9/x"), 0));
    QVERIFY(onThread([&] { return FFmpegHelper::checkUrl(source.url(), -5); }));
    QCoreApplication::processEvents();
    QCOMPARE(source.connections(), 0);
}

void TestFFmpegHelper::checkUrl_findsThePort_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("port alone") << "rtsp://%1";
    QTest::newRow("path") << "rtsp://%1/stream";
    QTest::newRow("credentials") << "rtsp://user:pass@%1/stream";
    QTest::newRow("credentials with marks") << "rtsp://us er:p#a@ss@%1/a/b?c=d";
    QTest::newRow("no scheme") << "%1/stream";
}

void TestFFmpegHelper::checkUrl_findsThePort()
{
    QFETCH(QString, form);
    TcpSource source;
    const QString url = form.arg(source.url().section(QStringLiteral("//"), 1));
    QVERIFY(onThread([&] { return FFmpegHelper::checkUrl(url, 10000); }));
    QVERIFY(waitFor([&] { return source.connections() == 1; }));
}

void TestFFmpegHelper::checkUrl_withoutPort_uses554()
{
    // Behind the last ":" stand two slashes. Only root may listen on 554.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 554))
        QSKIP("port 554 is not to be had");
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] { ++connections; });
    QVERIFY(onThread(
        [] { return FFmpegHelper::checkUrl(QStringLiteral("rtsp://127.0.0.1/stream"), 10000); }));
    QVERIFY(waitFor([&] { return connections == 1; }));
}

void TestFFmpegHelper::checkUrl_refused_isFalse()
{
    const QString url = QStringLiteral("rtsp://127.0.0.1:%1/x").arg(refusedPort());
    QVERIFY(!onThread([&] { return FFmpegHelper::checkUrl(url, 50); }));
}

void TestFFmpegHelper::checkUrl_findsAServer_thatBeginsToListenMeanwhile()
{
    // The port is bound, so that nobody else gets it, and refuses until it listens.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    const QString url = QStringLiteral("rtsp://127.0.0.1:%1/x").arg(ntohs(address.sin_port));
    // By the loop of the probe itself, after the first attempt, which is refused at once here.
    QTimer::singleShot(200, this, [fd] { ::listen(fd, 1); });
    const bool found = FFmpegHelper::checkUrl(url, 20000);
    ::close(fd);
    QVERIFY(found);
}

void TestFFmpegHelper::checkUrl_unanswered_isFalseAfterTheTimeout()
{
    BlackHole hole;
    if (!hole.isValid())
        QSKIP("no port that swallows connections can be made here");
    QVERIFY(!onThread([&] { return FFmpegHelper::checkUrl(hole.url(), 50); }));
}

void TestFFmpegHelper::checkUrlOfType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("passes");
    QTest::newRow("empty") << 0 << "" << false;
    QTest::newRow("empty of another type") << 7 << "" << false;
    QTest::newRow("unreachable") << 3 << "rtsp://127.0.0.1:%1/x" << false;
    QTest::newRow("no file") << 0 << "/no/such/file" << false;
    QTest::newRow("file") << 0 << QCoreApplication::applicationFilePath() << true;
    QTest::newRow("unknown") << 255 << "x" << false;
    QTest::newRow("another type") << 1 << "x" << true;
}

void TestFFmpegHelper::checkUrlOfType()
{
    QFETCH(int, type);
    QFETCH(QString, url);
    if (url.contains(QLatin1String("%1")))
        url = url.arg(refusedPort());
    AbstractVideoThread thread;
    const bool passes = FFmpegHelper::checkUrlOfType(&thread, type, url, 50);
    QTEST(passes, "passes");
    FFmpegHelper::checkUrlOfType(nullptr, type, url, 50);
}

void TestFFmpegHelper::encodeUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("no user") << "rtsp://1.2.3.4/a b"
                             << "rtsp://1.2.3.4/a b";
    QTest::newRow("at first") << "@1.2.3.4/a"
                              << "@1.2.3.4/a";
    QTest::newRow("blank and hash") << "rtsp://a b:c#d@1.2.3.4:554/x y#z"
                                    << "rtsp://a%20b:c%23d@1.2.3.4:554/x y#z";
    QTest::newRow("last at") << "rtsp://u:p@q@1.2.3.4/"
                             << "rtsp://u:p%40q@1.2.3.4/";
    QTest::newRow("colon in the password") << "rtsp://u:p:q@h"
                                           << "rtsp://u:p@h";
    QTest::newRow("no password") << "rtsp://u@h"
                                 << "rtsp://u:@h";
    QTest::newRow("another scheme") << "http://u:p@h/x"
                                    << "rtsp://http:%2F%2Fu@h/x";
    QTest::newRow("no scheme") << "u:p@h"
                               << "rtsp://u:p@h";
    QTest::newRow("Chinese") << QStringLiteral("rtsp://用:p@h") << "rtsp://%E7%94%A8:p@h";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFFmpegHelper::encodeUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, encoded);
    QCOMPARE(FFmpegHelper::encodeUrl(url), encoded);
    QCOMPARE(FFmpegHelper::encodeUrlOfType(3, url), encoded);
    QCOMPARE(FFmpegHelper::encodeUrlOfType(0, url), url);
}

// --- Decoding -----------------------------------------------------------------------------------

void TestFFmpegHelper::decodeFrame_wantingMoreInput_givesAgainAndIsSilent()
{
    ClipOptions options;
    options.bFrames = 2;
    const QVector<AccessUnit> units = makeClip(options);
    QVERIFY(!units.isEmpty());
    const AVCodecContextPtr ctx = openDecoder(AV_CODEC_ID_H264);
    const AVFramePtr frame(av_frame_alloc());
    AbstractVideoThread thread;
    const AVPacketPtr packet = packetOf(units.first().data);
    QCOMPARE(FFmpegHelper::decodeFrame(&thread, ctx.get(), packet.get(), frame.get(), true), -11);
    QCOMPARE(AVERROR(EAGAIN), -11);
    QVERIFY(!frame->data[0]);
}

void TestFFmpegHelper::decodeFrame_decodes()
{
    const QVector<AccessUnit> units = makeClip({});
    QVERIFY(!units.isEmpty());
    const AVCodecContextPtr ctx = openDecoder(AV_CODEC_ID_H264);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    const AVFramePtr frame(av_frame_alloc());
    for (int i = 0; i < units.size(); ++i) {
        const AVPacketPtr packet = packetOf(units.at(i).data);
        QCOMPARE(FFmpegHelper::decodeFrame(nullptr, ctx.get(), packet.get(), frame.get(), true), 0);
        QCOMPARE(readNumber(frame->data[0], frame->linesize[0], frame->width, frame->height), i);
    }
}

void TestFFmpegHelper::decodeFrame_afterTheEnd_isSilent()
{
    const AVCodecContextPtr ctx = openDecoder(AV_CODEC_ID_H264);
    const AVFramePtr frame(av_frame_alloc());
    AbstractVideoThread thread;
    QCOMPARE(FFmpegHelper::decodeFrame(&thread, ctx.get(), nullptr, frame.get(), true),
             AVERROR_EOF);
    const AVPacketPtr packet = packetOf("abcdef");
    QCOMPARE(FFmpegHelper::decodeFrame(&thread, ctx.get(), packet.get(), frame.get(), true),
             AVERROR_EOF);
}

void TestFFmpegHelper::decodeFrame_onDamage_isNegative()
{
    const AVFramePtr frame(av_frame_alloc());
    AbstractVideoThread thread;
    for (const bool video : {true, false}) {
        const AVCodecContextPtr ctx = openDecoder(video ? AV_CODEC_ID_H264 : AV_CODEC_ID_AAC);
        const AVPacketPtr packet = packetOf(QByteArray("\0\0\1\x65\x88\xff\xff", 7));
        const int result =
            FFmpegHelper::decodeFrame(&thread, ctx.get(), packet.get(), frame.get(), video);
        QVERIFY(result < 0 && result != AVERROR(EAGAIN));
        QVERIFY(!frame->data[0]);
    }
}

void TestFFmpegHelper::decodeFrame_takesPacketsAgain_afterSomeThatHeldMoreThanAFrame()
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_PCM_ALAW);
    const AVCodecContextPtr ctx(avcodec_alloc_context3(codec));
    set_channels(ctx.get(), 2);
    ctx->sample_rate = 8000;
    QCOMPARE(avcodec_open2(ctx.get(), codec, nullptr), 0);
    const AVFramePtr frame(av_frame_alloc());
    AbstractVideoThread thread;
    // The last byte is no sample of two channels, and is decoded by itself.
    const AVPacketPtr odd = packetOf(QByteArray(161, '\x55'));
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        av_frame_unref(frame.get());
        const int result =
            FFmpegHelper::decodeFrame(&thread, ctx.get(), odd.get(), frame.get(), false);
        refused += result == AVERROR(EAGAIN);
        QCOMPARE(frame->data[0] != nullptr, result >= 0);
    }
    QVERIFY(refused > 0);
    const AVPacketPtr good = packetOf(QByteArray(160, '\x55'));
    for (int i = 0; i < 3; ++i) // what is left of the others
        FFmpegHelper::decodeFrame(&thread, ctx.get(), good.get(), frame.get(), false);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(FFmpegHelper::decodeFrame(&thread, ctx.get(), good.get(), frame.get(), false), 0);
        QCOMPARE(frame->nb_samples, 80);
    }
}

void TestFFmpegHelper::decodeFrame_ofNothing_fails()
{
    const AVFramePtr frame(av_frame_alloc());
    const AVCodecContextPtr ctx = openDecoder(AV_CODEC_ID_H264);
    QCOMPARE(FFmpegHelper::decodeFrame(nullptr, nullptr, nullptr, frame.get(), true),
             AVERROR(EINVAL));
    QCOMPARE(FFmpegHelper::decodeFrame(nullptr, ctx.get(), nullptr, nullptr, true),
             AVERROR(EINVAL));
}

void TestFFmpegHelper::copyParameters_bothWays()
{
    const AVFormatInputPtr input = contextWithStream({1, 1000});
    AVStream *stream = input->streams[0];
    const AVCodecContextPtr ctx = openDecoder(AV_CODEC_ID_H264);
    ctx->width = 64;
    ctx->height = 48;
    QVERIFY(FFmpegHelper::copyParameters(ctx.get(), stream, true) >= 0);
    QCOMPARE(stream->codecpar->width, 64);
    QCOMPARE(FFmpegHelper::codecIdOf(stream), static_cast<int>(AV_CODEC_ID_H264));
    stream->codecpar->width = 128;
    QVERIFY(FFmpegHelper::copyParameters(ctx.get(), stream, false) >= 0);
    QCOMPARE(ctx->width, 128);
    QVERIFY(FFmpegHelper::copyParameters(nullptr, stream, false) < 0);
    QVERIFY(FFmpegHelper::copyParameters(ctx.get(), nullptr, true) < 0);
}

void TestFFmpegHelper::packets_areReferencesOrEmpty()
{
    const AVPacketPtr source = packetOf("abc");
    source->pts = 7;
    AVPacket *copy = FFmpegHelper::newPacket(source.get());
    QVERIFY(copy);
    QCOMPARE(copy->data, source->data);
    QCOMPARE(copy->pts, 7);
    FFmpegHelper::freePacket(copy);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(source->data), source->size), QByteArray("abc"));
    AVPacket *empty = FFmpegHelper::newPacket(nullptr);
    QVERIFY(empty);
    QCOMPARE(empty->size, 0);
    FFmpegHelper::freePacket(empty);
    FFmpegHelper::freePacket(nullptr);
    FFmpegHelper::freeFrame(av_frame_alloc());
    FFmpegHelper::freeFrame(nullptr);
}

// --- Time ---------------------------------------------------------------------------------------

void TestFFmpegHelper::packetTime_prefersDts()
{
    const AVPacketPtr packet(av_packet_alloc());
    QCOMPARE(FFmpegHelper::packetTime(packet.get()), 0);
    packet->pts = 5;
    QCOMPARE(FFmpegHelper::packetTime(packet.get()), 5);
    packet->dts = 3;
    QCOMPARE(FFmpegHelper::packetTime(packet.get()), 3);
    QCOMPARE(FFmpegHelper::packetTime(nullptr), 0);
}

void TestFFmpegHelper::ptsUs_isTheTimeToWait()
{
    const AVFormatInputPtr input = contextWithStream({1, 1000});
    const AVPacketPtr packet(av_packet_alloc());
    packet->dts = 3600 * 1000;
    packet->duration = 40;
    const qint64 hour = 3600 * qint64(1000000);
    const qint64 wait = FFmpegHelper::ptsUs(input.get(), packet.get(), av_gettime());
    QVERIFY(wait <= hour && wait > hour - 60 * qint64(1000000));
    QCOMPARE(FFmpegHelper::packetUs(input.get(), packet.get()), 3600e6);
    QCOMPARE(FFmpegHelper::ptsSeconds(input.get(), packet.get()), 0.04);
}

void TestFFmpegHelper::delayTime_skipsLongWaits()
{
    // Were the hour slept, or the second not skipped a hundred times, the test would time out.
    const AVFormatInputPtr input = contextWithStream({1, 1000});
    const AVPacketPtr packet(av_packet_alloc());
    packet->dts = 3600 * 1000;
    FFmpegHelper::delayTime(input.get(), packet.get(), av_gettime());
    packet->dts = 2000;
    for (int i = 0; i < 100; ++i)
        FFmpegHelper::delayTime(input.get(), packet.get(), av_gettime());
    packet->dts = -2000; // late: no wait
    FFmpegHelper::delayTime(input.get(), packet.get(), av_gettime());
    // A short wait is kept.
    packet->dts = 30;
    const qint64 start = av_gettime();
    FFmpegHelper::delayTime(input.get(), packet.get(), start);
    QVERIFY(FFmpegHelper::ptsUs(input.get(), packet.get(), start) <= 0);
}

void TestFFmpegHelper::packetTimes_ofAStrangeStream_areNought()
{
    const AVFormatInputPtr input = contextWithStream({1, 1000});
    const AVPacketPtr packet(av_packet_alloc());
    packet->dts = packet->duration = 1000;
    for (const int index : {1, -1}) {
        packet->stream_index = index;
        QCOMPARE(FFmpegHelper::ptsUs(input.get(), packet.get(), 0), 0);
        QCOMPARE(FFmpegHelper::packetUs(input.get(), packet.get()), 0.0);
        QCOMPARE(FFmpegHelper::ptsSeconds(input.get(), packet.get()), 0.0);
    }
    QCOMPARE(FFmpegHelper::ptsUs(nullptr, packet.get(), 0), 0);
    QCOMPARE(FFmpegHelper::ptsUs(input.get(), nullptr, 0), 0);
}

// --- Streams ------------------------------------------------------------------------------------

void TestFFmpegHelper::streamAccessors()
{
    const AVFormatInputPtr input = contextWithStream({1, 1000});
    AVStream *stream = input->streams[0];
    stream->codecpar->codec_id = AV_CODEC_ID_HEVC;
    stream->codecpar->width = 3;
    stream->codecpar->height = 4;
    int width = 0;
    int height = 0;
    FFmpegHelper::streamSize(stream, width, height);
    QCOMPARE(QSize(width, height), QSize(3, 4));
    QCOMPARE(FFmpegHelper::codecIdOf(stream), 173);
    FFmpegHelper::streamSize(nullptr, width, height);
    QCOMPARE(QSize(width, height), QSize(0, 0));
    QCOMPARE(FFmpegHelper::codecIdOf(nullptr), 0);
    QCOMPARE(FFmpegHelper::frameRateOf(nullptr), 0);
}

void TestFFmpegHelper::frameRateOf_data()
{
    QTest::addColumn<QPoint>("average");
    QTest::addColumn<QPoint>("base");
    QTest::addColumn<int>("rate");
    QTest::newRow("plain") << QPoint(25, 1) << QPoint(50, 1) << 25;
    QTest::newRow("cut") << QPoint(30000, 1001) << QPoint(50, 1) << 29;
    QTest::newRow("least") << QPoint(1, 1) << QPoint(50, 1) << 1;
    QTest::newRow("most") << QPoint(60, 1) << QPoint(50, 1) << 60;
    QTest::newRow("60.9 is cut") << QPoint(609, 10) << QPoint(50, 1) << 60;
    QTest::newRow("unknown") << QPoint(0, 0) << QPoint(12, 1) << 12;
    QTest::newRow("90") << QPoint(90, 1) << QPoint(30, 1) << 30;
    QTest::newRow("base is not tested") << QPoint(90, 1) << QPoint(90000, 1) << 90000;
    QTest::newRow("below 1") << QPoint(1, 2) << QPoint(7, 1) << 7;
    QTest::newRow("neither") << QPoint(0, 0) << QPoint(0, 0) << 0;
}

void TestFFmpegHelper::frameRateOf()
{
    QFETCH(QPoint, average);
    QFETCH(QPoint, base);
    QFETCH(int, rate);
    const AVFormatInputPtr input = contextWithStream({1, 1000});
    AVStream *stream = input->streams[0];
    stream->avg_frame_rate = {average.x(), average.y()};
    stream->r_frame_rate = {base.x(), base.y()};
    QCOMPARE(FFmpegHelper::frameRateOf(stream), rate);
}

void TestFFmpegHelper::defaultBitRate_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rate");
    QTest::newRow("nothing") << 0 << 0 << 400000;
    QTest::newRow("last of row 1") << 230400 << 1 << 400000;
    QTest::newRow("first of row 2") << 230401 << 1 << 900000;
    QTest::newRow("last of row 2") << 518400 << 1 << 900000;
    QTest::newRow("first of row 3") << 518401 << 1 << 1500000;
    QTest::newRow("last of row 3") << 1280 << 720 << 1500000;
    QTest::newRow("first of row 4") << 921601 << 1 << 3000000;
    QTest::newRow("1080p") << 1920 << 1080 << 3000000;
    QTest::newRow("first of row 5") << 2073601 << 1 << 3500000;
    QTest::newRow("last of row 5") << 2560 << 1440 << 3500000;
    QTest::newRow("first of row 6") << 3686401 << 1 << 6000000;
    QTest::newRow("4K") << 3840 << 2160 << 6000000;
    QTest::newRow("above 4K falls back") << 8294401 << 1 << 400000;
    QTest::newRow("area beyond an int") << 65536 << 65536 << 400000;
}

void TestFFmpegHelper::defaultBitRate()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rate);
    QCOMPARE(FFmpegHelper::defaultBitRate(width, height), rate);
}

// --- Hardware, names ----------------------------------------------------------------------------

void TestFFmpegHelper::hwPixelFormat_isThatOfTheLibraryInUse()
{
    const QHash<int, int> known = {{1, AV_PIX_FMT_VDPAU},
                                   {3, AV_PIX_FMT_VAAPI},
                                   {4, AV_PIX_FMT_DXVA2_VLD},
                                   {6, AV_PIX_FMT_VIDEOTOOLBOX},
                                   {7, AV_PIX_FMT_D3D11}};
    for (int type = -1; type < 20; ++type)
        QCOMPARE(FFmpegHelper::hwPixelFormat(type), known.value(type, -1));
}

void TestFFmpegHelper::getHwFormat_picksTheWantedOne_orNone()
{
    QCOMPARE(FFmpegHelper::hwPixFmt.load(), -1);
    const int formats[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_D3D11, AV_PIX_FMT_YUV420P, -1};
    QCOMPARE(FFmpegHelper::getHwFormat(nullptr, formats), -1);
    FFmpegHelper::hwPixFmt = AV_PIX_FMT_D3D11;
    QCOMPARE(FFmpegHelper::getHwFormat(nullptr, formats), static_cast<int>(AV_PIX_FMT_D3D11));
    FFmpegHelper::hwPixFmt = AV_PIX_FMT_VDPAU; // no fall-back to software
    QCOMPARE(FFmpegHelper::getHwFormat(nullptr, formats), -1);
    QCOMPARE(FFmpegHelper::getHwFormat(nullptr, nullptr), -1);
    FFmpegHelper::hwPixFmt = -1;
}

void TestFFmpegHelper::errorText_isThatOfFFmpeg()
{
    QCOMPARE(FFmpegHelper::errorText(AVERROR_EOF), QStringLiteral("End of file"));
    QCOMPARE(FFmpegHelper::errorText(AVERROR_EXIT), QStringLiteral("Immediate exit requested"));
    QVERIFY(!FFmpegHelper::errorText(-99999999).isEmpty());
}

void TestFFmpegHelper::pixelFormatName_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
#define ROW(constant) QTest::newRow(#constant) << static_cast<int>(constant) << #constant
    ROW(AV_PIX_FMT_NONE);
    ROW(AV_PIX_FMT_YUV420P);
    ROW(AV_PIX_FMT_YUYV422);
    ROW(AV_PIX_FMT_RGB24);
    ROW(AV_PIX_FMT_BGR24);
    ROW(AV_PIX_FMT_RGBA);
    ROW(AV_PIX_FMT_BGRA);
    ROW(AV_PIX_FMT_YUV422P);
    ROW(AV_PIX_FMT_YUVJ420P);
    ROW(AV_PIX_FMT_YUVJ422P);
    ROW(AV_PIX_FMT_UYVY422);
    ROW(AV_PIX_FMT_NV12);
    ROW(AV_PIX_FMT_NV21);
    ROW(AV_PIX_FMT_VAAPI);
    ROW(AV_PIX_FMT_VDPAU);
    ROW(AV_PIX_FMT_YVYU422);
    ROW(AV_PIX_FMT_QSV);
    ROW(AV_PIX_FMT_CUDA);
    ROW(AV_PIX_FMT_D3D11);
    ROW(AV_PIX_FMT_YUV420P10LE);
#undef ROW
    QTest::newRow("without a name")
        << static_cast<int>(AV_PIX_FMT_GRAY8) << QString::number(AV_PIX_FMT_GRAY8);
    QTest::newRow("no format") << -7 << "-7";
}

void TestFFmpegHelper::pixelFormatName()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QCOMPARE(FFmpegHelper::pixelFormatName(format), name);
}

void TestFFmpegHelper::versionString_isFixed()
{
    QCOMPARE(FFmpegHelper::versionString(), QStringLiteral("4.4.2"));
}

void TestFFmpegHelper::initLib_silencesFFmpegOnce()
{
    av_log_set_level(AV_LOG_WARNING);
    FFmpegHelper::initLib();
    QCOMPARE(av_log_get_level(), -8);
    av_log_set_level(AV_LOG_ERROR);
    FFmpegHelper::initLib();
    QCOMPARE(av_log_get_level(), static_cast<int>(AV_LOG_ERROR));
    av_log_set_level(AV_LOG_QUIET);
}

void TestFFmpegHelper::lists_returnWithoutDevices()
{
    FFmpegHelper::codecLists();
    FFmpegHelper::listDevices();
    FFmpegHelper::listDevices(QStringLiteral("vfwcap"));
    FFmpegHelper::listDevices(QStringLiteral("no such type"));
    FFmpegHelper::listOptions(QStringLiteral("no such device"));
    FFmpegHelper::listOptions(QStringLiteral("vfwcap"), QString());
}

// --- Turning ------------------------------------------------------------------------------------

void TestFFmpegHelper::rotateFrame_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<QByteArray>("luma");
    QTest::addColumn<QByteArray>("blue");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("lines"); // of luma and chroma
    // The picture, 4 wide and 2 high: luma 0 1 2 3 / 4 5 6 7, each chroma plane two samples in a
    // row.
    QTest::newRow("90") << 90 << numbers({4, 0, 5, 1, 6, 2, 7, 3}) << numbers({100, 101})
                        << QSize(2, 4) << QSize(2, 1);
    QTest::newRow("270") << 270 << numbers({3, 7, 2, 6, 1, 5, 0, 4}) << numbers({101, 100})
                         << QSize(2, 4) << QSize(2, 1);
    QTest::newRow("180 is a flip") << 180 << numbers({4, 5, 6, 7, 0, 1, 2, 3})
                                   << numbers({100, 101}) << QSize(4, 2) << QSize(4, 2);
    QTest::newRow("0 copies nothing")
        << 0 << QByteArray(8, 9) << QByteArray(2, 9) << QSize(4, 2) << QSize(4, 2);
    QTest::newRow("45 copies nothing")
        << 45 << QByteArray(8, 9) << QByteArray(2, 9) << QSize(4, 2) << QSize(4, 2);
}

void TestFFmpegHelper::rotateFrame()
{
    QFETCH(int, angle);
    QFETCH(QSize, size);
    QFETCH(QSize, lines);
    const Picture source(4, 2);
    const Picture target(4, 2);
    for (int i = 0; i < 3; ++i)
        memset(target.planes[i].get(), 9, static_cast<size_t>(target.bytes[i]));
    FFmpegHelper::rotateFrame(angle, source.frame.get(), target.frame.get());
    QTEST(target.plane(0), "luma");
    QTEST(target.plane(1), "blue");
    QCOMPARE(QSize(target.frame->width, target.frame->height), size);
    QCOMPARE(target.frame->linesize[0], lines.width());
    QCOMPARE(target.frame->linesize[1], lines.height());
    QCOMPARE(target.frame->linesize[2], lines.height());
}

void TestFFmpegHelper::rotateFrame_copiesWhatBelongsToThePicture()
{
    const Picture source(4, 2);
    const Picture target(4, 2);
    for (const bool key : {true, false}) {
        source.frame->pts = 11;
        source.frame->pkt_dts = 12;
        source.frame->format = AV_PIX_FMT_YUVJ420P;
        ffcompat::setKeyFrame(source.frame.get(), key);
        FFmpegHelper::rotateFrame(90, source.frame.get(), target.frame.get());
        QCOMPARE(target.frame->pts, 11);
        QCOMPARE(target.frame->pkt_dts, 12);
        QCOMPARE(target.frame->format, static_cast<int>(AV_PIX_FMT_YUVJ420P));
        QCOMPARE(ffcompat::isKeyFrame(target.frame.get()), key);
    }
}

void TestFFmpegHelper::rotateFrame_ofOddSizesAndNothing_isSafe()
{
    for (const int angle : {0, 90, 180, 270}) {
        for (const QSize size : {QSize(5, 3), QSize(1, 1), QSize(2, 7), QSize(0, 0)}) {
            const Picture source(size.width(), size.height());
            const Picture target(size.width(), size.height());
            FFmpegHelper::rotateFrame(angle, source.frame.get(), target.frame.get());
            if (angle == 180 && size.width() == 5) {
                QCOMPARE(target.plane(0),
                         numbers({10, 11, 12, 13, 14, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}));
                QCOMPARE(target.plane(1), numbers({100, 101}));
            }
        }
        const Picture picture(4, 2);
        const AVFramePtr empty(av_frame_alloc());
        FFmpegHelper::rotateFrame(angle, nullptr, picture.frame.get());
        FFmpegHelper::rotateFrame(angle, picture.frame.get(), nullptr);
        FFmpegHelper::rotateFrame(angle, picture.frame.get(), empty.get());
        const AVFramePtr hollow(av_frame_alloc());
        hollow->width = 4;
        hollow->height = 2;
        FFmpegHelper::rotateFrame(angle, hollow.get(), picture.frame.get());
    }
}

void TestFFmpegHelper::rotateFrame_intoTooSmallABuffer_copiesNothing()
{
    const Picture source(64, 64);
    const AVFramePtr small(av_frame_alloc());
    small->format = AV_PIX_FMT_YUV420P;
    small->width = small->height = 16;
    QVERIFY(av_frame_get_buffer(small.get(), 1) >= 0);
    for (AVBufferRef *buffer : small->buf)
        if (buffer)
            memset(buffer->data, 9, static_cast<size_t>(buffer->size));
    FFmpegHelper::rotateFrame(90, source.frame.get(), small.get());
    QCOMPARE(small->data[0][0], quint8(9));
}

void TestFFmpegHelper::socketTimeout_isSetUnderBothNames()
{
    AVDictionaryOwner options;
    ffcompat::setSocketTimeout(options.address(), "3000000");
    const AVDictionaryEntry *old = av_dict_get(*options.address(), "stimeout", nullptr, 0);
    QVERIFY(old);
    QCOMPARE(old->value, "3000000");
    const AVDictionaryEntry *current = av_dict_get(*options.address(), "timeout", nullptr, 0);
    QCOMPARE(current != nullptr, LIBAVFORMAT_VERSION_MAJOR >= 59);
}

QTEST_GUILESS_MAIN(TestFFmpegHelper)
#include "tst_ffmpeghelper.moc"
