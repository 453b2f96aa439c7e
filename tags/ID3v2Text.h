// Text conversion for ID3v2 frames, and the setters through which edited values enter an
// ID3v2Tag before it is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ID3v2Model.h"

namespace quenfold {

// The single-byte code page of ID3v1 and LYRICS3 texts and of ID3v2 encoding 0, the first
// of: the override of this run (the tool's --codepage), the environment variable
// QUENFOLD_ANSI_CODEPAGE, the choice kept in the settings, CP932.
std::string AnsiCodePage();
// The code page the environment variable QUENFOLD_ANSI_CODEPAGE names, when it is set.
std::optional<std::string> EnvironmentAnsiCodePage();
// Where the program keeps its settings: $XDG_CONFIG_HOME/quenfold, else ~/.config/quenfold;
// empty when neither variable says.
std::filesystem::path DefaultSettingsFolder();
// Sets (or, with an empty name, clears) the override of this run.
void SetAnsiCodePageOverride(const std::string& name);
// True when iconv converts between the code page and UTF-16.
bool IsKnownCodePage(const std::string& name);
// The choice kept in $XDG_CONFIG_HOME/quenfold/codepage (~/.config when the variable is
// unset); nullopt when none is kept or it names no code page iconv knows.
std::optional<std::string> StoredAnsiCodePage();
// Keeps the choice (an empty name forgets it); false when it cannot be written.
bool StoreAnsiCodePage(const std::string& name);
// Reads the kept choice again at the next use (after the settings folder changed).
void ForgetLoadedAnsiCodePage();

// UTF-16 to the ANSI code page. A first unit U+FEFF or U+FFFE is skipped. Returns nullopt
// when the text holds a character that the code page cannot represent.
std::optional<std::string> WideToAnsi(std::u16string_view text);
// The same, but a character the code page cannot represent becomes "?" (one byte).
std::string WideToAnsiReplacing(std::u16string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, std::u16string_view text);
// True when single-byte text (up to its first zero) is not valid in the ANSI code page and
// is therefore shown as ISO-8859-1.
bool ReadsAsLatin1(std::string_view bytes);
// UTF-16 to ISO-8859-1; nullopt when a character lies above U+00FF. A leading mark is skipped.
std::optional<std::string> WideToLatin1(std::u16string_view text);
// The bytes of an edited single-byte field (ID3v1, LYRICS3) whose stored bytes were
// `oldBytes`: ISO-8859-1 when those were shown as ISO-8859-1 and it holds the new text, else
// the ANSI code page (nullopt when that cannot hold it either).
std::optional<std::string> WideToAnsiLike(std::u16string_view text, std::string_view oldBytes);
// ANSI code page / UTF-8 bytes to UTF-16, up to the first zero byte. With `mark` and a
// non-empty input the result begins with U+FEFF. ANSI text that is not valid in the code page
// (or decodes only to its user-defined area) is read as ISO-8859-1, which is what ID3
// defines for single-byte text and what Western programs write; bytes UTF-8 does not define
// become U+FFFD.
std::u16string AnsiToWide(std::string_view bytes, bool mark);
std::u16string Utf8ToWide(std::string_view bytes, bool mark);

// UTF-16 units to and from their little-endian bytes (display form).
Bytes Utf16Bytes(std::u16string_view text);
std::u16string Utf16FromBytes(std::span<const std::uint8_t> bytes, bool bigEndian = false);
// A display-form string as UTF-16 (empty when absent).
std::u16string DisplayText(const OptBytes& bytes);
// Removes one leading U+FEFF or U+FFFE.
std::u16string StripBOM(std::u16string_view text);

// The text a slot string stands for, whichever form it is in, without a byte-order mark.
std::u16string SlotText(const OptBytes& bytes, TextForm form, std::uint8_t encoding);
// The bytes a frame of `encoding` holds for the text (frame form): ANSI for 0, FF FE and
// little-endian units for 1, big-endian units for 2, UTF-8 for 3. nullopt when encoding 0
// cannot represent the text.
std::optional<Bytes> EncodeFrameText(std::u16string_view text, std::uint8_t encoding);

// Setters: each releases what the slot held and returns the new frameSize, 0 when the slot
// stays empty. Encoding 0 falls back to UTF-16 (1) for a frame whose text the code page
// cannot hold, so nothing the user typed is lost; any encoding other than 0, 1, 3 gives 1.
// A text with kValueSeparator holds several values: 2.4 (`version` 4) stores them separated
// by zeros, 2.3 joined with "/".
std::uint32_t SetTextFrame(ID3v2TextFrame& slot, std::string_view frameId, std::uint8_t encoding,
                           std::u16string_view text, int version = 4);
std::uint32_t SetUrlFrame(ID3v2UrlFrame& slot, std::uint8_t encoding,
                          std::u16string_view description, std::u16string_view url);
std::uint32_t SetCommentFrame(ID3v2CommentFrame& slot, std::string_view frameId,
                              std::uint8_t encoding, std::u16string_view description,
                              std::u16string_view text);
// `bytes` are the picture's bytes, or when `isLink` the UTF-16 link text. A picture that is
// neither JPEG nor PNG keeps its bytes; its MIME type comes from its signature where one is
// known, else from `mimeType` (the type it was read with).
std::uint32_t SetPictureFrame(std::array<ID3v2PictureFrame, kPictureTypes>& pictures,
                              std::uint8_t encoding, int pictureType,
                              std::u16string_view description, std::span<const std::uint8_t> bytes,
                              bool isLink, std::string_view mimeType = {});

// The values of a text as the user edits it, split at kValueSeparator.
std::vector<std::u16string> SplitValues(std::u16string_view text);
// The link text of a linked picture, in either form.
std::u16string LinkText(const ID3v2PictureFrame& picture);
// ISO-8859-1 bytes as UTF-16.
std::u16string Latin1ToWide(std::string_view bytes);

// A file name carried as FileNameToUtf16 does, for showing: as it is when it is UTF-8, else
// its bytes decoded with the ANSI code page when they are valid there, else with \xNN escapes.
std::u16string ReadableFileName(std::u16string_view name);

// MIME type of picture bytes by their signature, empty when unknown.
std::string PictureMimeType(std::span<const std::uint8_t> bytes);

// Puts an edited value into the record, keeping its `size` current. A value the same as the
// slot holds leaves the slot as it is (a slot still as read keeps its stored bytes), unless
// the encoding choice was changed since the tag was read. 2.3 is never given UTF-8: its
// choice gives UTF-16 there. A slot that is emptied takes its duplicates among the other
// frames with it (the same text frame ID, pictures of the same type, every WXXX, comments of
// the same description and language). Text frames (TIT2 ...
// TENC; TYER and TDRC both set the year, as TDRC for version 2.4, else TYER) take `text`;
// WXXX takes the URL as `text` and its description; COMM the comment and its description.
// Any other frame ID changes nothing. Always true.
bool SetID3v2Frame(ID3v2Tag& tag, std::string_view frameId, std::u16string_view text,
                   std::u16string_view description = {});
// APIC: picture type 0 to 20 (others change nothing).
bool SetID3v2Frame(ID3v2Tag& tag, std::string_view frameId, int pictureType,
                   std::u16string_view description, std::span<const std::uint8_t> bytes,
                   bool isLink, std::string_view mimeType = {});

}  // namespace quenfold
