// The General tab: the file, a summary of its tags and the MPEG stream information.
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>

#include "ID3v2Text.h"
#include "MainForm.h"
#include "Userlib.h"

namespace quenfold {

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Arguments go by value to QString::asprintf, which cannot check them against the format, so each
// must match its conversion; hence the static_cast<int> calls below.
template <typename... Args>
QString Format(const char* format, Args... args)
{
    return QString::asprintf(format, args...);
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

// GeneralModified is saved first and restored at the end, so change handlers run by the setText
// calls below leave it as it was.
void TMainForm::ShowGeneral()
{
    const bool modified = GeneralModified;
    GeneralShowing = true;

    QFileInfo info(FilePath);
    if (!FilePath.isEmpty() && info.exists()) {
        QFileIconProvider icons;
        gen_FileIcon->setPixmap(icons.icon(info).pixmap(32, 32));
        gen_FileType->setText(QMimeDatabase().mimeTypeForFile(info).comment());
    } else {
        gen_FileType->clear();
    }

    FileFacts facts;
    std::tm create {};
    std::tm modify {};
    std::tm access {};
    // A file that cannot be examined shows size 0 and the zero times.
    create.tm_year = modify.tm_year = access.tm_year = -1900;
    create.tm_mon = modify.tm_mon = access.tm_mon = -1;
    if (!FilePath.isEmpty() && GetFileFacts(PathOf(FilePath), facts)) {
        // A file with no birth time keeps the zero creation time.
        if (facts.creation) {
            create = LocalFileTime(*facts.creation);
        }
        modify = LocalFileTime(facts.write);
        access = LocalFileTime(facts.access);
    } else {
        facts = FileFacts{};
    }
    // Names that are not UTF-8 are shown readably; the file keeps its own bytes unless the
    // user types a new name.
    gen_FileName->setText(QString::fromStdU16String(ReadableFileName(ExtractFileName(FilePath).toStdU16String())));
    gen_Folder->setText(QString::fromStdU16String(ReadableFileName(ExtractFilePath(FilePath).toStdU16String())));
    gen_FileSize->setText(Text(FormatByteSize(facts.size)));
    gen_CreateTime->setText(Text(FormatFileTime(create)));
    gen_ModifyTime->setText(Text(FormatFileTime(modify)));
    gen_AccessTime->setText(Text(FormatFileTime(access)));

    gen_v1Version->setText(ID3v1.present ? (ID3v1.hasTrack ? "yes ( 1.1 )" : "yes ( 1.0 )") : "none");

    // A zero major version means no ID3v2 tag; version {3, 0} shows "yes ( 2.3.0 )".
    gen_v2Version->setText(ID3v2.version[0] != 0 ? Format("yes ( 2.%d.%d )", ID3v2.version[0], ID3v2.version[1]) : "none");
    std::int64_t tagSize = FilePath.isEmpty() ? 0 : GetID3v2Size(PathOf(FilePath));
    gen_v2Size->setText(Text(FormatThousands(tagSize)) + " Bytes");
    // The flags in hex, followed by the names of any of the top four bits that are set; 0x80 shows
    // "0x80 ( Unsync:)".
    QString flags = Format("0x%02X ", ID3v2.flags);
    if (ID3v2.flags != 0) {
        flags += "(";
        if (ID3v2.flags & 0x80) flags += " Unsync:";
        if (ID3v2.flags & 0x40) flags += "ExtHead:";
        if (ID3v2.flags & 0x20) flags += " Test:  ";
        if (ID3v2.flags & 0x10) flags += " Footer ";
        flags += ")";
    }
    gen_v2Flags->setText(flags);
    // Two bytes joined with [1] as the high byte: {0x00, 0x80} shows 0x8000.
    gen_v2ExtFlags->setText(Format("0x%02X", ID3v2.extFlags[0] | (ID3v2.extFlags[1] << 8)));
    gen_v2PaddingSize->setText(Format("%d Bytes", static_cast<int>(ID3v2.paddingSize)));
    gen_v2CRC->setText(Format("%d", static_cast<int>(ID3v2.crc)));
    gen_v2Frames->setText(Format("%d Frames", ID3v2.frameCount));

    gen_lyrVersion->setText(Lyrics3.present ? "yes" : "none");
    gen_lyrSize->setText(Format("%d Bytes", static_cast<int>(Lyrics3.present ? Lyrics3.size + 15 : Lyrics3.size)));

    // kVersions is indexed by the two version bits, so 0 shows 2.5, 2 shows 2.0, 3 shows 1.0, and
    // the reserved value 1 shows 0.0; the layer index is capped at 2 before it picks a numeral.
    static const double kVersions[4] = {2.5, 0.0, 2.0, 1.0};
    static const char* const kLayers[3] = {"\u2162", "\u2161", "\u2160"};
    QString vbr;
    if (Mpeg.HasVbr()) {
        // The quality appears only when bit 8 of vbrFlags is set.
        vbr = (Mpeg.vbrFlags & 8) ? Format("(VBR Quality:%d)", static_cast<int>(Mpeg.vbrQuality)) : QString("(VBR)");
    }
    MPEGGroupBox->setTitle(Format("MPEG Infomation (0x%04X)", Mpeg.header));
    gen_MpegVersion->setText(QString("MPEG %1 Layer %2")
                                 .arg(kVersions[Mpeg.versionIndex & 3], 0, 'f', 1)
                                 .arg(QString::fromUtf8(kLayers[std::min(Mpeg.layerIndex, 2)])));
    gen_Bitrate->setText(Format("%d Kbits/s ", static_cast<int>(Mpeg.bitrate)) + vbr);
    gen_Freq->setText(Format("%d Hz", static_cast<int>(Mpeg.sampleRate)));
    QString channel = QString::fromLatin1(Mpeg.channelModeName);
    // Channel mode 1 also shows its mode extension value.
    if (Mpeg.channelMode == 1) {
        channel += Format(" (%d)", Mpeg.modeExtensionValue);
    }
    gen_Channel->setText(channel);
    gen_Padding->setText(YesNo(Mpeg.padding));
    gen_Extension->setText(Mpeg.privateBit ? "Private" : "none");
    gen_ErrorProtect->setText(YesNo(Mpeg.crcProtected));
    gen_Copyright->setText(YesNo(Mpeg.copyrighted != 0));
    gen_Original->setText(YesNo(Mpeg.original != 0));
    gen_Emphasis->setText(QString::fromLatin1(Mpeg.emphasisName));
    gen_DataSize->setText(Text(FormatByteSize(Mpeg.dataSize)));
    gen_Frame->setText(Format("%d bytes (%0.3fmsecs)", static_cast<int>(Mpeg.frameLength), Mpeg.frameDuration));
    // playTime is in seconds: 245 shows "4:05 (245secs)".
    gen_PlayTime->setText(Format("%d:%02d (%dsecs) %dframes", static_cast<int>(Mpeg.playTime / 60),
                                 static_cast<int>(Mpeg.playTime % 60), static_cast<int>(Mpeg.playTime),
                                 static_cast<int>(Mpeg.frameCount)));

    ShowFieldStarts(GeneralTabSheet);
    GeneralShowing = false;
    GeneralModified = modified;
}

}  // namespace quenfold
