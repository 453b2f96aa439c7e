#include "TagJson.h"

#include <QJsonArray>

#include <system_error>

#include "CliSupport.h"
#include "ID3v1.h"
#include "ID3v2Frames.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "Lyrics3.h"
#include "MpegInfo.h"

namespace quenfold::cli {

namespace {

constexpr int kHexPrefix = 16;

QString HexPrefix(const Bytes& bytes)
{
    QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), kHexPrefix)));
    return QString::fromLatin1(raw.toHex());
}

QString Slot(const OptBytes& s, TextForm form, std::uint8_t encoding) { return FromU16(SlotText(s, form, encoding)); }

// A string stored in a frame's own encoding (SYLT), as Unicode.
QString StoredText(const Bytes& bytes, std::uint8_t encoding) { return FromU16(SlotText(bytes, TextForm::Frame, encoding)); }

QString Ansi(std::string_view bytes) { return FromAnsi(std::string(bytes)); }

QJsonValue ID3v1Json(const std::filesystem::path& path)
{
    ID3v1Tag tag;
    if (!ReadID3v1(path, tag)) {
        return QJsonObject{{"present", false}};
    }
    return QJsonObject{
        {"present", true},
        {"version", tag.hasTrack ? "1.1" : "1.0"},
        {"title", Ansi(FieldText(tag.title))},
        {"artist", Ansi(FieldText(tag.artist))},
        {"album", Ansi(FieldText(tag.album))},
        {"year", Ansi(FieldText(tag.year))},
        {"comment", Ansi(FieldText(tag.comment))},
        {"hasTrack", tag.hasTrack},
        {"track", tag.track},
        {"genre", tag.genre},
        {"genreName", QString::fromUtf8(GenreName(tag.genre).data(), static_cast<qsizetype>(GenreName(tag.genre).size()))},
    };
}

// The values of a text as shown, split at the separator of multi-value text.
QJsonArray ValuesJson(const std::u16string& text)
{
    QJsonArray values;
    for (const std::u16string& v : SplitValues(text)) {
        values.append(FromU16(v));
    }
    return values;
}

QJsonObject TextFrameJson(const ID3v2TextFrame& f)
{
    std::u16string text = SlotText(f.text, f.form, f.encoding);
    return QJsonObject{{"id", QString::fromLatin1(f.header.Id().data(), 4)}, {"encoding", f.encoding},
                       {"text", FromU16(text)}, {"values", ValuesJson(text)}};
}

QJsonObject CommentJson(const ID3v2CommentFrame& c)
{
    return QJsonObject{{"encoding", c.encoding}, {"language", QString::fromLatin1(c.language.data(), 3)},
                       {"description", Slot(c.description, c.form, c.encoding)}, {"text", Slot(c.text, c.form, c.encoding)}};
}

// Offset after the zero-terminated string at `pos` (units of 1 or 2 bytes).
std::size_t AfterString(const Bytes& data, std::size_t pos, std::size_t unit)
{
    while (pos + unit <= data.size()) {
        if (data[pos] == 0 && (unit == 1 || data[pos + 1] == 0)) {
            return pos + unit;
        }
        pos += unit;
    }
    return data.size();
}

QString Latin1Text(const Bytes& data, std::size_t from)
{
    std::string_view rest(reinterpret_cast<const char*>(data.data()) + from, data.size() - from);
    return Ansi(rest.substr(0, rest.find('\0')));
}

// What can be shown of a kept frame: the text of text frames (a TXXX with its
// description), the description and text of comments, the URL of link frames.
void DescribeKept(QJsonObject& kept, int version, const ID3v2OtherFrame& f)
{
    FrameContent c;
    const std::string_view id = f.header.Id();
    if (!DecodeFrameContent(version, f.header, f.data, c) || c.compressed || c.encrypted || c.payload.empty()) {
        kept["hexPrefix"] = HexPrefix(f.data);
        return;
    }
    const Bytes& p = c.payload;
    const std::uint8_t encoding = p[0];
    const std::size_t unit = encoding == 1 || encoding == 2 ? 2 : 1;
    if (id == "COMM" || id == "USLT") {
        ID3v2CommentFrame parsed;
        ParseCommentFrame(version, parsed, p, f.header);
        kept["encoding"] = encoding;
        kept["language"] = QString::fromLatin1(parsed.language.data(), 3);
        kept["description"] = Slot(parsed.description, parsed.form, parsed.encoding);
        kept["text"] = Slot(parsed.text, parsed.form, parsed.encoding);
    } else if (id == "TXXX" || id == "WXXX") {
        const std::size_t after = AfterString(p, 1, unit);
        Bytes description(p.begin() + 1, p.begin() + static_cast<std::ptrdiff_t>(after));
        kept["encoding"] = encoding;
        kept["description"] = StoredText(description, encoding);
        if (id == "WXXX") {
            kept["url"] = Latin1Text(p, after);
        } else {
            Bytes value{encoding};
            value.insert(value.end(), p.begin() + static_cast<std::ptrdiff_t>(after), p.end());
            std::u16string text = TextFrameValue(value);
            kept["text"] = FromU16(text);
            kept["values"] = ValuesJson(text);
        }
    } else if (id[0] == 'T') {
        std::u16string text = TextFrameValue(p);
        kept["encoding"] = encoding;
        kept["text"] = FromU16(text);
        kept["values"] = ValuesJson(text);
    } else if (id[0] == 'W') {
        kept["url"] = Latin1Text(p, 0);
    } else {
        kept["hexPrefix"] = HexPrefix(f.data);
    }
}

QJsonValue ID3v2Json(const std::filesystem::path& path)
{
    ID3v2Tag tag;
    bool ok = ReadID3v2(path, tag);
    if (!ok) {
        QJsonObject absent{{"present", false}};
        if (tag.identifier[0] == 'I') {  // a tag of a version this program does not read
            absent["version"] = QString("2.%1.%2").arg(tag.version[0]).arg(tag.version[1]);
        }
        return absent;
    }
    QJsonObject o{
        {"present", true},
        {"version", QString("2.%1.%2").arg(tag.version[0]).arg(tag.version[1])},
        {"flags", tag.flags},
        {"size", static_cast<qint64>(tag.size)},
        {"extSize", static_cast<qint64>(tag.extSize)},
        {"extFlags", (tag.extFlags[0] << 8) | tag.extFlags[1]},
        {"paddingSize", static_cast<qint64>(tag.paddingSize)},
        {"crc", static_cast<qint64>(tag.crc)},
        {"frameCount", tag.frameCount},
        {"versionChoice", tag.versionChoice},
        {"encodingChoice", tag.encodingChoice},
        {"unsyncChoice", tag.unsyncChoice},
        {"footer", tag.hasFooter},
    };
    static const char* const kSlotNames[12] = {"title", "artist", "band", "album", "track", "year", "genre",
                                               "composer", "originalArtist", "copyright", "encoderSettings", "encodedBy"};
    for (std::size_t i = 0; i < kTextSlots.size(); ++i) {
        const ID3v2TextFrame& f = tag.*kTextSlots[i].slot;
        if (f.text) {
            o[kSlotNames[i]] = TextFrameJson(f);
        }
    }
    if (tag.userUrl.url || tag.userUrl.description) {
        const ID3v2UrlFrame& u = tag.userUrl;
        o["userUrl"] = QJsonObject{{"encoding", u.encoding}, {"description", Slot(u.description, u.form, u.encoding)},
                                   {"url", Ansi(u.url.value_or(""))}};
    }
    if (tag.comment.text || tag.comment.description) {
        o["comment"] = CommentJson(tag.comment);
    }
    if (tag.lyrics.text || tag.lyrics.description) {
        o["lyrics"] = CommentJson(tag.lyrics);
    }
    if (!tag.syncedLyrics.lines.empty()) {
        const ID3v2SyncedLyricsFrame& s = tag.syncedLyrics;
        QJsonArray lines;
        for (const ID3v2SyncedText& line : s.lines) {
            lines.append(QJsonObject{{"text", StoredText(line.text, s.encoding)},
                                     {"timeStamp", static_cast<qint64>(DecodeBigEndian32(line.timeStamp.data()))}});
        }
        o["syncedLyrics"] = QJsonObject{{"encoding", s.encoding},
                                        {"language", QString::fromLatin1(s.language.data(), 3)},
                                        {"timeStampFormat", s.timeStampFormat},
                                        {"contentType", s.contentType},
                                        {"descriptor", StoredText(s.descriptor, s.encoding)},
                                        {"lines", lines}};
    }
    QJsonArray pictures;
    for (const ID3v2PictureFrame& p : tag.pictures) {
        if (!p.data) {
            continue;
        }
        QJsonObject pic{{"type", p.pictureType},
                        {"typeName", PictureTypeRows[p.pictureType]},
                        {"mimeType", QString::fromLatin1(p.mimeType.c_str())},
                        {"encoding", p.encoding},
                        {"description", Slot(p.description, p.form, p.encoding)}};
        if (p.IsLink()) {
            pic["link"] = FromU16(LinkText(p));
        } else {
            pic["bytes"] = static_cast<qint64>(p.data->size());
            pic["hexPrefix"] = HexPrefix(*p.data);
        }
        pictures.append(pic);
    }
    o["pictures"] = pictures;
    QJsonArray others;
    for (const ID3v2OtherFrame& f : tag.otherFrames) {
        QJsonObject kept{{"id", QString::fromLatin1(f.header.Id().data(), 4)},
                         {"flags", (f.header.frameFlags[0] << 8) | f.header.frameFlags[1]},
                         {"size", static_cast<qint64>(f.data.size())}};
        DescribeKept(kept, tag.storedVersion, f);
        others.append(kept);
    }
    o["otherFrames"] = others;
    if (!tag.legacyFrames.empty()) {
        // 2.2 frames without a later counterpart: a save in 2.3 or 2.4 leaves them out.
        QJsonArray legacy;
        for (const ID3v2OtherFrame& f : tag.legacyFrames) {
            legacy.append(QJsonObject{{"id", QString::fromLatin1(f.header.Id().data(), 3)},
                                      {"size", static_cast<qint64>(f.data.size())},
                                      {"hexPrefix", HexPrefix(f.data)}});
        }
        o["droppedOnSave"] = legacy;
    }
    return o;
}

QJsonValue FieldJson(const LYRICS3Field& f)
{
    return f.data ? QJsonValue(FromAnsi(std::string(f.data->begin(), f.data->end()))) : QJsonValue();
}

QJsonValue Lyrics3Json(const std::filesystem::path& path)
{
    LYRICS3Tag tag;
    if (!ReadLYRICS3(path, tag)) {
        return QJsonObject{{"present", false}};
    }
    QJsonArray others;
    for (const LYRICS3OtherField& f : tag.others) {
        others.append(QJsonObject{{"id", QString::fromLatin1(f.fieldId.data(), 3)},
                                  {"size", static_cast<qint64>(f.data.size())},
                                  {"text", FromAnsi(std::string(f.data.begin(), f.data.end()))}});
    }
    return QJsonObject{
        {"present", true},
        {"size", static_cast<qint64>(tag.size)},
        {"ind", QJsonObject{{"present", tag.ind.length != 0}, {"hasLyrics", tag.ind.hasLyrics},
                            {"hasTimestamps", tag.ind.hasTimestamps}, {"extra", HexPrefix(tag.ind.extra)}}},
        {"lyr", FieldJson(tag.lyr)},
        {"inf", FieldJson(tag.inf)},
        {"aut", FieldJson(tag.aut)},
        {"ear", FieldJson(tag.ear)},
        {"eal", FieldJson(tag.eal)},
        {"ett", FieldJson(tag.ett)},
        {"img", FieldJson(tag.img)},
        {"others", others},
    };
}

QJsonValue MpegJson(const std::filesystem::path& path)
{
    MpegInfo info;
    bool found = ReadMpegInfo(path, info);
    QJsonObject o{{"found", found}, {"dataSize", static_cast<qint64>(info.dataSize)}};
    if (!found) {
        return o;
    }
    static const char* const kVersions[4] = {"MPEG-2.5", "", "MPEG-2", "MPEG-1"};
    static const char* const kLayers[3] = {"III", "II", "I"};
    o["header"] = QString::number(info.header, 16).toUpper();
    o["versionIndex"] = info.versionIndex;
    o["version"] = kVersions[info.versionIndex];
    o["layerIndex"] = info.layerIndex;
    o["layer"] = kLayers[info.layerIndex];
    o["crcProtected"] = info.crcProtected;
    o["bitrateIndex"] = info.bitrateIndex;
    o["bitrate"] = static_cast<qint64>(info.bitrate);
    o["sampleRate"] = static_cast<qint64>(info.sampleRate);
    o["padding"] = info.padding;
    o["privateBit"] = info.privateBit;
    o["channelMode"] = info.channelMode;
    o["channelModeName"] = info.channelModeName;
    o["modeExtension"] = info.modeExtension;
    o["modeExtensionValue"] = info.modeExtensionValue;
    o["copyrighted"] = info.copyrighted;
    o["original"] = info.original;
    o["emphasis"] = info.emphasis;
    o["emphasisName"] = info.emphasisName;
    o["vbr"] = info.HasVbr();
    if (info.HasFrameHeaderInfo()) {
        o["vbrId"] = QString::fromLatin1(info.vbrId.data(), 4);
        o["vbrFlags"] = static_cast<qint64>(info.vbrFlags);
        o["vbrFrames"] = static_cast<qint64>(info.vbrFrames);
        o["vbrBytes"] = static_cast<qint64>(info.vbrBytes);
        o["vbrQuality"] = static_cast<qint64>(info.vbrQuality);
    }
    o["frameLength"] = static_cast<qint64>(info.frameLength);
    o["frameCount"] = static_cast<qint64>(info.frameCount);
    o["frameDuration"] = info.frameDuration;
    o["playTime"] = static_cast<qint64>(info.playTime);
    return o;
}

}  // namespace

QJsonObject DescribeFile(const std::filesystem::path& path, const QString& shownPath)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return QJsonObject{
        {"path", shownPath},
        {"size", ec ? QJsonValue() : QJsonValue(static_cast<qint64>(size))},
        {"id3v1", ID3v1Json(path)},
        {"id3v2", ID3v2Json(path)},
        {"lyrics3", Lyrics3Json(path)},
        {"mpeg", MpegJson(path)},
    };
}

namespace {

void Line(QString& out, const QString& label, const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull() || (value.isString() && value.toString().isEmpty())) {
        return;
    }
    QString text = value.isString() ? value.toString() : value.isBool() ? (value.toBool() ? "yes" : "no")
                                                                         : QString::number(value.toDouble(), 'g', 12);
    out += QString("  %1 %2\n").arg(label + ":", -16).arg(text.replace("\r\n", "\n").replace('\n', "\n" + QString(19, ' ')));
}

}  // namespace

QString SummaryText(const QJsonObject& file)
{
    QString out = file["path"].toString() + "\n";
    Line(out, "size", file["size"]);
    QJsonObject v1 = file["id3v1"].toObject();
    if (v1["present"].toBool()) {
        out += " ID3v" + v1["version"].toString() + "\n";
        for (const char* key : {"title", "artist", "album", "year", "comment"}) {
            Line(out, key, v1[key]);
        }
        if (v1["hasTrack"].toBool()) {
            Line(out, "track", v1["track"]);
        }
        Line(out, "genre", QString("%1 %2").arg(v1["genre"].toInt()).arg(v1["genreName"].toString()));
    }
    QJsonObject v2 = file["id3v2"].toObject();
    if (v2["present"].toBool()) {
        out += " ID3v" + v2["version"].toString() + QString(" (%1 bytes, %2 frames)\n").arg(v2["size"].toInteger()).arg(v2["frameCount"].toInt());
        for (const char* key : {"title", "artist", "band", "album", "track", "year", "genre", "composer", "originalArtist",
                                "copyright", "encoderSettings", "encodedBy"}) {
            Line(out, key, v2[key].toObject()["text"]);
        }
        if (v2.contains("userUrl")) {
            Line(out, "url", v2["userUrl"].toObject()["url"]);
        }
        if (v2.contains("comment")) {
            Line(out, "comment", v2["comment"].toObject()["text"]);
        }
        if (v2.contains("lyrics")) {
            Line(out, "lyrics", v2["lyrics"].toObject()["text"]);
        }
        for (const QJsonValue& p : v2["pictures"].toArray()) {
            QJsonObject pic = p.toObject();
            QString what = pic.contains("link") ? "link " + pic["link"].toString()
                                                : QString("%1, %2 bytes").arg(pic["mimeType"].toString()).arg(pic["bytes"].toInteger());
            Line(out, "picture " + QString::number(pic["type"].toInt()), pic["typeName"].toString() + ": " + what);
        }
        for (const QJsonValue& f : v2["otherFrames"].toArray()) {
            QJsonObject kept = f.toObject();
            QString key = kept["id"].toString();
            if (kept.contains("description") && !kept["description"].toString().isEmpty()) {
                key += ":" + kept["description"].toString();
            }
            QString value = kept.contains("text")  ? kept["text"].toString()
                            : kept.contains("url") ? kept["url"].toString()
                                                   : QString("%1 bytes").arg(kept["size"].toInteger());
            Line(out, key, value);
        }
        for (const QJsonValue& f : v2["droppedOnSave"].toArray()) {
            QJsonObject legacy = f.toObject();
            Line(out, legacy["id"].toString(), QString("%1 bytes (ID3v2.2 only: left out when saved)").arg(legacy["size"].toInteger()));
        }
    } else if (v2.contains("version")) {
        out += " ID3v" + v2["version"].toString() + " (not read)\n";
    }
    QJsonObject l3 = file["lyrics3"].toObject();
    if (l3["present"].toBool()) {
        out += QString(" LYRICS3 v2.00 (%1 bytes)\n").arg(l3["size"].toInteger());
        for (const char* key : {"ett", "ear", "eal", "aut", "inf", "img", "lyr"}) {
            Line(out, key, l3[key]);
        }
    }
    QJsonObject mpeg = file["mpeg"].toObject();
    if (mpeg["found"].toBool()) {
        out += QString(" %1 Layer %2, %3 kbit/s, %4 Hz, %5, %6 s\n")
                   .arg(mpeg["version"].toString(), mpeg["layer"].toString())
                   .arg(mpeg["bitrate"].toInteger())
                   .arg(mpeg["sampleRate"].toInteger())
                   .arg(mpeg["channelModeName"].toString())
                   .arg(mpeg["playTime"].toInteger());
    } else {
        out += " no MPEG audio frame found\n";
    }
    return out;
}

}  // namespace quenfold::cli
