// Building the controls, actions and menus of the main window under their names.
#include <QAction>
#include <QImageReader>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

#include "AppIcon.h"
#include "ComboBox.h"
#include "MenuIcons.h"
#include "MainForm.h"

namespace quenfold {

namespace {

// Most single-line edits, the genre box and the Jump button share this height. The General tab's
// fact fields use 18 instead.
constexpr int kRow = 20;  // height of a one-line control

// A hint "short|long": the short part is the tooltip, the long part the status bar text.
void SetHint(QWidget* w, const QString& hint)
{
    // The hint is split on '|'. For example, "Open|Open a file" gives the tooltip "Open" and the
    // status text "Open a file". A hint without '|' uses the same text for both.
    QStringList parts = hint.split('|');
    w->setToolTip(parts.value(0));
    w->setStatusTip(parts.size() > 1 ? parts.value(1) : parts.value(0));
}

QLineEdit* Edit(QWidget* parent, const QString& placeholder, const char* name)
{
    // A line edit with an object name, placeholder text and the shared row height.
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(kRow);
    return e;
}

// A read-only field without border and tab stop, as the General tab shows its facts.
QLineEdit* Field(QWidget* parent, const char* name)
{
    // Setting the Base colour to the parent's Window colour makes the borderless field blend into
    // its group box.
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedHeight(18);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    e->setPalette(p);
    return e;
}

// A read-only edit in the button-face colour, without tab stop.
QLineEdit* ReadOnlyEdit(QWidget* parent, const QString& placeholder, const char* name)
{
    // The Base colour is taken from the Button colour, which sets these read-only edits apart from
    // the editable ones.
    auto* e = Edit(parent, placeholder, name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    e->setPalette(p);
    return e;
}

QLabel* Label(QWidget* parent, const QString& caption, QWidget* buddy = nullptr, const QString& tooltip = {})
{
    auto* l = new QLabel(caption, parent);
    // A buddy lets the caption's '&' mnemonic move focus to that control.
    if (buddy != nullptr) {
        l->setBuddy(buddy);
    }
    if (!tooltip.isEmpty()) {
        l->setToolTip(tooltip);
    }
    return l;
}

QLabel* RightLabel(QWidget* parent, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name, bool bothScrollBars = false)
{
    // The vertical scroll bar always shows. With bothScrollBars set, lines no longer wrap and a
    // horizontal bar always shows. Tab moves focus instead of inserting a tab character.
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (bothScrollBars) {
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    m->setTabChangesFocus(true);
    return m;
}

QStringList GenreNames()
{
    QStringList names;
    // The rows follow the order of GenreTable, so a combo row index is a position in that table.
    for (const GenreRow& row : GenreTable) {
        names << QString::fromUtf8(row.name);
    }
    return names;
}

}  // namespace

void SetHint(QAction* a, const QString& hint)
{
    // Follows the same "short|long" rule as the widget version. It is outside the unnamed
    // namespace so the other form files can call it on their actions.
    QStringList parts = hint.split('|');
    a->setToolTip(parts.value(0));
    a->setStatusTip(parts.size() > 1 ? parts.value(1) : parts.value(0));
}

void TMainForm::BuildWidgets()
{
    // The window's Japanese Gothic face, under the name the form has always used: a
    // proportional Gothic of this system draws Japanese and Latin text alike.
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ Ｐゴシック"), {"IPAPGothic", "Noto Sans CJK JP", "IPAexGothic", "VL PGothic"});
    // Qt uses the substitutes listed above, in order, when the named family is not installed.
    setFont(QFont(QString::fromUtf8("ＭＳ Ｐゴシック"), 9));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    PageCtrl = new QTabWidget(central);
    PageCtrl->setObjectName("PageCtrl");
    layout->addWidget(PageCtrl);
    setCentralWidget(central);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    // The size grip is turned off because FixClientSize gives the window a fixed size.
    StatusBar->setSizeGripEnabled(false);  // the window has a fixed size
    setStatusBar(StatusBar);

    // The sheets are created without a parent. addTab below reparents them into PageCtrl.
    GeneralTabSheet = new QWidget;
    v1TabSheet = new QWidget;
    v2TabSheet = new QWidget;
    v2LyricsTabSheet = new QWidget;
    LYRICSTabSheet = new QWidget;
    GeneralTabSheet->setObjectName("GeneralTabSheet");
    v1TabSheet->setObjectName("v1TabSheet");
    v2TabSheet->setObjectName("v2TabSheet");
    v2LyricsTabSheet->setObjectName("v2LyricsTabSheet");
    LYRICSTabSheet->setObjectName("LYRICSTabSheet");
    PageCtrl->addTab(GeneralTabSheet, "General");
    PageCtrl->addTab(v1TabSheet, "ID3v1");
    PageCtrl->addTab(v2TabSheet, "ID3v2");
    PageCtrl->addTab(v2LyricsTabSheet, "ID3v2 Lyrics");
    PageCtrl->addTab(LYRICSTabSheet, "LYRICS3");

    // The tab builders fill sheets created above and set the member pointers that the Show and
    // Store functions use, so they must run before any of those functions.
    BuildGeneralTab();
    BuildID3v1Tab();
    BuildID3v2Tab();
    BuildLyrics3Tab();

    move(197, 111);
}

// menuBar()->sizeHint() is only correct after BuildActions and BuildOptionActions have added their
// menus, so this function must be called after them.
void TMainForm::FixClientSize()
{
    // The window is not resizable: client area 647 x 423 below the menu bar, which must hold
    // its menus before it is measured.
    setFixedSize(647, 423 + menuBar()->sizeHint().height());
}

// Called once the memo exists and again after a font change, so the height follows the current
// font.
void TMainForm::FitCommentsMemo()
{
    // Whole lines only: two of them in the window's font. Without a document margin, no
    // part of a third line shows below them.
    v2Comments->document()->setDocumentMargin(0);
    // The first block is always there, even when the memo is empty. Its height is one line in the
    // memo's font.
    const int line = static_cast<int>(std::ceil(v2Comments->document()->documentLayout()->blockBoundingRect(v2Comments->document()->firstBlock()).height()));
    // For example, a 15-pixel line and a 1-pixel frame give 2 × 15 + 2 × 1 = 32 pixels.
    v2Comments->setFixedHeight(2 * line + 2 * v2Comments->frameWidth());
}

void TMainForm::BuildGeneralTab()
{
    QWidget* t = GeneralTabSheet;
    auto* grid = new QGridLayout(t);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(8);

    auto* left = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    gen_FileIcon = new QLabel(t);
    gen_FileIcon->setObjectName("gen_FileIcon");
    gen_FileIcon->setFixedSize(32, 32);
    gen_FileName = Edit(t, QString(), "gen_FileName");
    top->addWidget(gen_FileIcon);
    top->addWidget(gen_FileName);
    left->addLayout(top);

    // Fills a group box with right-aligned captions in column 0 and fact fields in column 1, which
    // stretches. The names array is indexed in step with the items, so it needs at least as many
    // entries as there are items.
    auto rows = [&](QGroupBox* box, std::initializer_list<std::pair<const char*, QLineEdit**>> items, const char* const* names) {
        auto* g = new QGridLayout(box);
        g->setContentsMargins(6, 4, 6, 4);
        g->setVerticalSpacing(1);
        int r = 0;
        for (auto [caption, field] : items) {
            *field = Field(box, names[r]);
            g->addWidget(RightLabel(box, caption), r, 0);
            g->addWidget(*field, r, 1);
            ++r;
        }
        g->setColumnStretch(1, 1);
    };

    auto* file = new QGroupBox(t);
    static const char* const kFileNames[] = {"gen_Folder", "gen_FileType", "gen_FileSize", "gen_CreateTime", "gen_ModifyTime", "gen_AccessTime"};
    rows(file, {{"Folder", &gen_Folder}, {"FileType", &gen_FileType}, {"File Size", &gen_FileSize},
                {"Create Time", &gen_CreateTime}, {"Modify Time", &gen_ModifyTime}, {"Access Time", &gen_AccessTime}},
         kFileNames);
    for (QLineEdit* e : {gen_CreateTime, gen_ModifyTime, gen_AccessTime}) {
        // The placeholder shows the date and time layout while the fields are empty.
        e->setPlaceholderText("0000/00/00/ 00:00:00");
    }
    left->addWidget(file);

    auto* id3 = new QGroupBox("ID3 Tag Infomation", t);
    static const char* const kId3Names[] = {"gen_v1Version", "gen_v2Version", "gen_v2Size", "gen_v2Flags",
                                            "gen_v2ExtFlags", "gen_v2PaddingSize", "gen_v2CRC", "gen_v2Frames"};
    rows(id3, {{"ID3 Version 1 :", &gen_v1Version}, {"ID3 Version 2 :", &gen_v2Version}, {"Size :", &gen_v2Size},
               {"Flags :", &gen_v2Flags}, {"Ext flags :", &gen_v2ExtFlags}, {"Padding size :", &gen_v2PaddingSize},
               {"CRC :", &gen_v2CRC}, {"Frames :", &gen_v2Frames}},
         kId3Names);
    left->addWidget(id3);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    MPEGGroupBox = new QGroupBox("MPEG Infomation", t);
    MPEGGroupBox->setObjectName("MPEGGroupBox");
    static const char* const kMpegNames[] = {"gen_MpegVersion", "gen_Bitrate", "gen_Freq", "gen_Channel", "gen_Padding",
                                             "gen_Extension", "gen_ErrorProtect", "gen_Copyright", "gen_Original",
                                             "gen_Emphasis", "gen_DataSize", "gen_Frame", "gen_PlayTime"};
    rows(MPEGGroupBox,
         {{"Version :", &gen_MpegVersion}, {"Bitrate :", &gen_Bitrate}, {"Frequency :", &gen_Freq},
          {"Channel :", &gen_Channel}, {"Padding :", &gen_Padding}, {"Extension :", &gen_Extension},
          {"Error Protection :", &gen_ErrorProtect}, {"Copyrighted :", &gen_Copyright}, {"Original :", &gen_Original},
          {"Emphasis :", &gen_Emphasis}, {"Data size :", &gen_DataSize}, {"Frame size :", &gen_Frame},
          {"Play time :", &gen_PlayTime}},
         kMpegNames);
    right->addWidget(MPEGGroupBox);
    auto* lyrics = new QGroupBox("LIRICS3 Infomation", t);
    static const char* const kLyrNames[] = {"gen_lyrVersion", "gen_lyrSize"};
    rows(lyrics, {{"LYRICS3 v2.00 :", &gen_lyrVersion}, {"Size :", &gen_lyrSize}}, kLyrNames);
    right->addWidget(lyrics);
    right->addStretch(1);

    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // gen_FileName is an editable Edit, and each of its text changes runs gen_FileNameChange.
    connect(gen_FileName, &QLineEdit::textChanged, this, [this] { gen_FileNameChange(); });
}

void TMainForm::BuildID3v1Tab()
{
    QWidget* t = v1TabSheet;
    auto* grid = new QGridLayout(t);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setVerticalSpacing(8);

    v1Title = Edit(t, "Title", "v1Title");
    v1AlbumTrack = Edit(t, "No.", "v1AlbumTrack");
    v1AlbumTrack->setFixedWidth(48);
    v1Artist = Edit(t, "Artist", "v1Artist");
    v1Album = Edit(t, "Album", "v1Album");
    v1Year = Edit(t, "Year", "v1Year");
    v1Year->setFixedWidth(60);
    v1Genre = new QComboBox(t);
    v1Genre->setObjectName("v1Genre");
    v1Genre->addItems(GenreNames());
    // No genre is selected until ShowID3v1 chooses a row.
    v1Genre->setCurrentIndex(-1);
    v1Genre->setMaxVisibleItems(24);
    v1Comments = Edit(t, "Comments", "v1Comments");
    // This initial text matches the 30-byte limit that the title and comments fields carry.
    v1HintLabel = new QLabel("0 Bytes [Max 30 Bytes]", t);
    v1HintLabel->setObjectName("v1HintLabel");
    v1HintLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The "Tag" property stores each field's limit: 30 bytes for the text fields, 4 for the year
    // and 255 for the track number. The hint functions show these limits through LimitOf.
    for (auto [control, limit] : {std::pair<QWidget*, int>{v1Title, 30}, {v1AlbumTrack, 255}, {v1Artist, 30},
                                  {v1Album, 30}, {v1Year, 4}, {v1Comments, 30}}) {
        control->setProperty("Tag", limit);
    }

    // The grid has six columns. Column 3 stretches, so the spans below widen the text fields while
    // the year and track fields keep their fixed widths.
    grid->addWidget(Label(t, "&Title", v1Title), 0, 0);
    grid->addWidget(v1Title, 0, 1, 1, 3);
    grid->addWidget(Label(t, "Track No.", v1AlbumTrack), 0, 4);
    grid->addWidget(v1AlbumTrack, 0, 5);
    grid->addWidget(Label(t, "&Artist", v1Artist), 1, 0);
    grid->addWidget(v1Artist, 1, 1, 1, 5);
    grid->addWidget(Label(t, "A&lbum", v1Album), 2, 0);
    grid->addWidget(v1Album, 2, 1, 1, 5);
    grid->addWidget(Label(t, "&Year", v1Year), 3, 0);
    grid->addWidget(v1Year, 3, 1);
    grid->addWidget(Label(t, "&Genre", v1Genre), 3, 2, Qt::AlignRight);
    grid->addWidget(v1Genre, 3, 3, 1, 3);
    grid->addWidget(Label(t, "&Comments", v1Comments), 4, 0);
    grid->addWidget(v1Comments, 4, 1, 1, 5);
    grid->addWidget(v1HintLabel, 5, 1, 1, 5);
    grid->setColumnStretch(3, 1);
    // The empty stretching row keeps the fields at the top of the tab.
    grid->setRowStretch(6, 1);

    for (QLineEdit* e : {v1Title, v1AlbumTrack, v1Artist, v1Album, v1Year, v1Comments}) {
        // Each edit passes itself to v1Change, so the handler knows which field changed. Every
        // edit also gets the form as its event filter.
        connect(e, &QLineEdit::textChanged, this, [this, e] { v1Change(e); });
        e->installEventFilter(this);
    }
    // activated fires only for a choice the user makes, never for setCurrentIndex from code.
    connect(v1Genre, &QComboBox::activated, this, [this] { v1Change(v1Genre); });
    v1Genre->installEventFilter(this);
}

void TMainForm::BuildID3v2Tab()
{
    QWidget* t = v2TabSheet;
    auto* outer = new QVBoxLayout(t);
    outer->setContentsMargins(6, 6, 6, 4);
    outer->setSpacing(4);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    auto* g = new QGridLayout;
    g->setVerticalSpacing(2);
    g->setHorizontalSpacing(4);
    v2Title = Edit(t, "Title", "v2Title");
    v2AlbumTrack = Edit(t, "No.", "v2AlbumTrack");
    v2AlbumTrack->setFixedWidth(44);
    v2Artist = Edit(t, "Artist", "v2Artist");
    v2Album = Edit(t, "Album", "v2Album");
    v2Year = Edit(t, "Year", "v2Year");
    v2Year->setFixedWidth(76);  // a 2.4 date, 2024-05-06, shows whole
    // With NoInsert, a typed genre is not added to the list. It lives only in the edit part, which
    // StoreID3v2 reads through currentText.
    v2Genre = new TComboBox(t);
    v2Genre->setObjectName("v2Genre");
    v2Genre->setEditable(true);
    v2Genre->setInsertPolicy(QComboBox::NoInsert);
    v2Genre->addItems(GenreNames());
    v2Genre->setCurrentIndex(-1);
    v2Genre->lineEdit()->setPlaceholderText("Genre");
    v2Genre->setFixedHeight(kRow);
    v2Genre->setMaxVisibleItems(24);
    v2Comments = Memo(t, "v2Comments");
    // The two-line height is set as soon as the memo exists, using the window font set in
    // BuildWidgets.
    FitCommentsMemo();
    // The description fields cannot be edited, but StoreID3v2 still writes their text back with
    // the COMM and WXXX frames.
    v2CommentsDesc = ReadOnlyEdit(t, "Comments Dscription", "v2CommentsDesc");
    v2Composer = Edit(t, "Composer", "v2Composer");
    v2OrgArtist = Edit(t, "Original Artist", "v2OrgArtist");
    v2Copyright = Edit(t, "Copyright", "v2Copyright");
    v2URL = Edit(t, "URL", "v2URL");
    v2URLDesc = ReadOnlyEdit(t, "URL Description", "v2URLDesc");
    v2URLCheck = new QCheckBox("UR&L", t);
    v2URLCheck->setObjectName("v2URLCheck");
    URLJumpBtn = new QPushButton("Jump", t);
    URLJumpBtn->setObjectName("URLJumpBtn");
    URLJumpBtn->setFixedSize(44, kRow);
    v2Encoder = Edit(t, "Encoder", "v2Encoder");
    v2Encodedby = Edit(t, "Encoded by", "v2Encodedby");

    // r++ on the last widget of each row moves the grid to the next row.
    int r = 0;
    g->addWidget(Label(t, "&Title", v2Title, "TIT2"), r, 0);
    g->addWidget(v2Title, r, 1, 1, 2);
    g->addWidget(Label(t, "Track &No.", v2AlbumTrack, "TRCK"), r, 3);
    g->addWidget(v2AlbumTrack, r++, 4);
    g->addWidget(Label(t, "&Artist", v2Artist, "TPE1"), r, 0);
    g->addWidget(v2Artist, r++, 1, 1, 4);
    g->addWidget(Label(t, "A&lbum", v2Album, "TALB"), r, 0);
    g->addWidget(v2Album, r++, 1, 1, 4);
    g->addWidget(Label(t, "&Year", v2Year, QString::fromUtf8("TYER (2.4.0の場合はTDRC)")), r, 0);
    g->addWidget(v2Year, r, 1);
    auto* genreRow = new QHBoxLayout;
    genreRow->setSpacing(6);
    genreRow->addWidget(Label(t, "&Genre", v2Genre, "TCON"));
    genreRow->addWidget(v2Genre, 1);
    // Genre shares the year's row and spans columns 2 to 4, with the combo box taking the spare
    // width.
    g->addLayout(genreRow, r++, 2, 1, 3);
    g->addWidget(Label(t, "&Comments", v2Comments, "COMM"), r, 0, Qt::AlignTop);
    g->addWidget(v2Comments, r++, 1, 1, 4);
    g->addWidget(v2CommentsDesc, r++, 1, 1, 4);
    g->addWidget(Label(t, "&Composer", v2Composer, "TCOM"), r, 0);
    g->addWidget(v2Composer, r++, 1, 1, 4);
    g->addWidget(Label(t, "&Orig Artist", v2OrgArtist, "TOPE"), r, 0);
    g->addWidget(v2OrgArtist, r++, 1, 1, 4);
    g->addWidget(Label(t, "Copy&right", v2Copyright, "TCOP"), r, 0);
    g->addWidget(v2Copyright, r++, 1, 1, 4);
    g->addWidget(Label(t, "&URL", v2URL, "WXXX"), r, 0);
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(v2URL, 1);
    urlRow->addWidget(URLJumpBtn);
    urlRow->addWidget(v2URLCheck);
    g->addLayout(urlRow, r++, 1, 1, 4);
    g->addWidget(v2URLDesc, r++, 1, 1, 4);
    g->addWidget(Label(t, "Enco&der", v2Encoder, "TSSE"), r, 0);
    g->addWidget(v2Encoder, r++, 1, 1, 4);
    g->addWidget(Label(t, "Encoded &by", v2Encodedby, "TENC"), r, 0);
    g->addWidget(v2Encodedby, r++, 1, 1, 4);
    // Only column 2 stretches, so the title and the genre row widen with the window.
    g->setColumnStretch(2, 1);
    g->setRowStretch(r, 1);
    columns->addLayout(g, 1);

    // Picture area.
    auto* pictures = new QVBoxLayout;
    pictures->setSpacing(2);
    v2PicturePanel = new QFrame(t);
    v2PicturePanel->setObjectName("v2PicturePanel");
    v2PicturePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    v2PicturePanel->setLineWidth(2);
    // With a 2-pixel sunken panel frame the contents area is 220 x 220. This is the client area
    // that ShowPicture scales pictures into.
    v2PicturePanel->setFixedSize(224, 224);
    v2PicturePanelCaption = new QLabel(v2PicturePanel);
    v2PicturePanelCaption->setAlignment(Qt::AlignCenter);
    v2PicturePanelCaption->setWordWrap(true);
    v2PicturePanelCaption->setGeometry(v2PicturePanel->contentsRect());
    v2Picture = new QLabel(v2PicturePanel);
    v2Picture->setObjectName("v2Picture");
    // The label scales its pixmap to whatever geometry ShowPicture gives it.
    v2Picture->setScaledContents(true);
    v2Picture->setGeometry(v2PicturePanel->contentsRect());
    v2PictureData = Edit(v2PicturePanel, "Picture file URL", "v2PictureData");
    // The link edit sits in the middle of the panel and stays hidden until a link slot is shown.
    v2PictureData->setGeometry(6, 100, 212, kRow);
    v2PictureData->hide();
    pictures->addWidget(v2PicturePanel);

    auto* pg = new QGridLayout;
    pg->setVerticalSpacing(2);
    v2PictureType = new TComboBox(t);
    v2PictureType->setObjectName("v2PictureType");
    for (const char* name : PictureTypeRows) {
        v2PictureType->addItem(name);
    }
    // Row 3 is selected at start, so SelectedPictureType returns 3 before the user picks a type.
    v2PictureType->setCurrentIndex(3);
    v2PictureMIME = ReadOnlyEdit(t, QString(), "v2PictureMIME");
    v2PictureDesc = ReadOnlyEdit(t, QString(), "v2PictureDesc");
    v2PictureSize = ReadOnlyEdit(t, QString(), "v2PictureSize");
    pg->addWidget(Label(t, "Ty&pe", v2PictureType, "APIC"), 0, 0);
    pg->addWidget(v2PictureType, 0, 1);
    pg->addWidget(Label(t, "MIME"), 1, 0);
    pg->addWidget(v2PictureMIME, 1, 1);
    pg->addWidget(Label(t, "Desc."), 2, 0);
    pg->addWidget(v2PictureDesc, 2, 1);
    pg->addWidget(Label(t, "Size"), 3, 0);
    pg->addWidget(v2PictureSize, 3, 1);
    pictures->addLayout(pg);
    pictures->addStretch(1);
    // Wide enough for the size of a large picture: [1,000x1,000] 100 KB (102,400 Bytes).
    for (QWidget* w : std::initializer_list<QWidget*>{v2PictureType, v2PictureMIME, v2PictureDesc, v2PictureSize}) {
        // Giving all four controls the same fixed width lines up the picture column.
        w->setFixedWidth(222);
    }
    columns->addLayout(pictures);

    // Version bar.
    auto* bar = new QGroupBox(t);
    auto* b = new QHBoxLayout(bar);
    b->setContentsMargins(6, 2, 6, 2);
    v2ID3VerComboBox = new TComboBox(bar);
    v2ID3VerComboBox->setObjectName("v2ID3VerComboBox");
    // Row 0 is v2.3.0 and row 1 is v2.4.0. ShowID3v2 and StoreID3v2 map versionChoice to and from
    // these rows.
    v2ID3VerComboBox->addItems({"v2.3.0", "v2.4.0"});
    v2ID3VerComboBox->setCurrentIndex(1);
    v2TagEncodingComboBox = new TComboBox(bar);
    v2TagEncodingComboBox->setObjectName("v2TagEncodingComboBox");
    // The control starts with all three encodings. ShowID3v2 rebuilds the list for the tag's
    // version through SetEncodingItems.
    v2TagEncodingComboBox->addItems({"ISO-8859-1", "UTF-16 (Unicode)", "UTF-8"});
    v2TagEncodingComboBox->setCurrentIndex(1);
    // ID3v2.3 defines no UTF-8: a 2.3 tag gets UTF-16 where UTF-8 is chosen.
    SetHint(v2TagEncodingComboBox, QString::fromUtf8("文字エンコード|変更したテキストの文字エンコード (v2.3.0 では UTF-8 の代わりに UTF-16 で書き込む)"));
    v2UnSyncCheckBox = new QCheckBox("Unsync", bar);
    v2UnSyncCheckBox->setObjectName("v2UnSyncCheckBox");
    SetHint(v2UnSyncCheckBox, QString::fromUtf8("非同期化|ID3v2タグに対応しないアプリのためにID3v2タグを非同期化する"));
    b->addWidget(Label(bar, "ID3 Version", v2ID3VerComboBox));
    b->addWidget(v2ID3VerComboBox);
    b->addSpacing(12);
    b->addWidget(Label(bar, "TagEncoding", v2TagEncodingComboBox));
    b->addWidget(v2TagEncodingComboBox);
    b->addSpacing(12);
    b->addWidget(v2UnSyncCheckBox);
    b->addStretch(1);
    outer->addWidget(bar);

    for (QLineEdit* e : {v2Title, v2AlbumTrack, v2Artist, v2Album, v2Year, v2CommentsDesc, v2Composer, v2OrgArtist,
                         v2Copyright, v2URL, v2URLDesc, v2Encoder, v2Encodedby, v2PictureData, v2PictureDesc}) {
        // Every edit of the tab marks it changed, including the picture link and description edits
        // inside the picture area.
        connect(e, &QLineEdit::textChanged, this, [this] { v2Change(); });
    }
    connect(v2Comments, &QPlainTextEdit::textChanged, this, [this] { v2Change(); });
    // editTextChanged covers both typing a genre and choosing one from the list.
    connect(v2Genre, &QComboBox::editTextChanged, this, [this] { v2Change(); });
    // These handlers use activated, so the rows that ShowID3v2 sets from code do not run them.
    connect(v2ID3VerComboBox, &QComboBox::activated, this, [this] { v2ID3VerComboBoxChange(); });
    connect(v2TagEncodingComboBox, &QComboBox::activated, this, [this] { v2TagEncodingComboBoxChange(); });
    // toggled, unlike activated, also fires when the state is set from code.
    connect(v2UnSyncCheckBox, &QCheckBox::toggled, this, [this] { v2UnSyncCheckBoxClick(); });
    connect(v2PictureType, &QComboBox::activated, this, [this] { v2PictureTypeChange(); });
    v2PictureData->installEventFilter(this);
    v2PictureDesc->installEventFilter(this);
}

void TMainForm::BuildLyrics3Tab()
{
    QWidget* t = LYRICSTabSheet;
    auto* columns = new QHBoxLayout(t);
    columns->setContentsMargins(6, 6, 6, 6);
    auto* g = new QGridLayout;
    g->setVerticalSpacing(3);
    lyrTitle = Edit(t, "Title", "lyrTitle");
    lyrArtist = Edit(t, "Artist", "lyrArtist");
    lyrAlbum = Edit(t, "Album", "lyrAlbum");
    lyrAuthor = Edit(t, "Author", "lyrAuthor");
    lyrInfomation = Memo(t, "lyrInfomation");
    lyrImage = Memo(t, "lyrImage");
    // The two indication labels start as "no" until ShowLYRICS3 fills them.
    lyrfLyrics = new QLabel("no", t);
    lyrfTimeStamp = new QLabel("no", t);
    for (QLabel* l : {lyrfLyrics, lyrfTimeStamp}) {
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(40, kRow);
    }
    lyrfLyrics->setObjectName("lyrfLyrics");
    lyrfTimeStamp->setObjectName("lyrfTimeStamp");
    int r = 0;
    g->addWidget(Label(t, "&Title", lyrTitle, "ETT"), r, 0);
    g->addWidget(lyrTitle, r++, 1, 1, 4);
    g->addWidget(Label(t, "&Artist", lyrArtist, "EAR"), r, 0);
    g->addWidget(lyrArtist, r++, 1, 1, 4);
    g->addWidget(Label(t, "A&lbum", lyrAlbum, "EAL"), r, 0);
    g->addWidget(lyrAlbum, r++, 1, 1, 4);
    g->addWidget(Label(t, "A&uthor", lyrAuthor, "AUT"), r, 0);
    g->addWidget(lyrAuthor, r++, 1, 1, 4);
    g->addWidget(Label(t, "&Infomation", lyrInfomation, "INF"), r, 0, Qt::AlignTop);
    g->addWidget(lyrInfomation, r++, 1, 1, 4);
    g->addWidget(Label(t, "Indication", nullptr, "IND"), r, 0);
    g->addWidget(Label(t, "Lyrics :"), r, 1, Qt::AlignRight);
    g->addWidget(lyrfLyrics, r, 2);
    g->addWidget(Label(t, "Timestamp :"), r, 3, Qt::AlignRight);
    g->addWidget(lyrfTimeStamp, r++, 4);
    g->addWidget(Label(t, "Image", nullptr, "IMG"), r, 0, Qt::AlignTop);
    g->addWidget(lyrImage, r++, 1, 1, 4);
    columns->addLayout(g, 1);

    auto* right = new QVBoxLayout;
    // The lyrics memo keeps long lines unwrapped and has both scroll bars.
    lyrLyrics = Memo(t, "lyrLyrics", true);
    right->addWidget(Label(t, "LYRICS", lyrLyrics, "LYR"));
    right->addWidget(lyrLyrics, 1);
    columns->addLayout(right, 1);

    for (QLineEdit* e : {lyrTitle, lyrArtist, lyrAlbum, lyrAuthor}) {
        // Any change to a LYRICS3 field runs LYRICS3Change. ShowLYRICS3 restores the modified flag
        // after its own fill.
        connect(e, &QLineEdit::textChanged, this, [this] { LYRICS3Change(); });
    }
    for (QPlainTextEdit* m : {lyrInfomation, lyrImage, lyrLyrics}) {
        connect(m, &QPlainTextEdit::textChanged, this, [this] { LYRICS3Change(); });
    }
}

void TMainForm::BuildActions()
{
    // Creates a named action owned by the form. The hint is applied only when one is given.
    auto action = [this](const char* name, const QString& caption, const QString& hint = {}) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        if (!hint.isEmpty()) {
            SetHint(a, hint);
        }
        return a;
    };
    ActionFileOpen = action("ActionFileOpen", QString::fromUtf8("開く(&O)"), QString::fromUtf8("開く|ファイルを開く"));
    ActionFileOpen->setShortcut(QKeySequence("Ctrl+O"));
    ActionFileSave = action("ActionFileSave", QString::fromUtf8("保存(&S)"), QString::fromUtf8("保存|現在のファイルを保存"));
    ActionFileSave->setShortcut(QKeySequence("Ctrl+S"));
    // Save starts out disabled. LoadPicture, for one, enables it once the tag has changed.
    ActionFileSave->setEnabled(false);
    ActionFileExit = action("ActionFileExit", QString::fromUtf8("終了(&X)"), QString::fromUtf8("終了|アプリケーションの終了"));
    ActionHelpAbout = action("ActionHelpAbout", QString::fromUtf8("バージョン情報(&A)..."),
                             QString::fromUtf8("バージョン情報|プログラム情報，バージョン番号，著作権の表示"));
    ActionHelpAbout->setShortcut(QKeySequence("F12"));
    // An application-wide shortcut reaches F12 from any window of the application.
    ActionHelpAbout->setShortcutContext(Qt::ApplicationShortcut);
    ActionURLCheck = action("ActionURLCheck", "UR&L");
    ActionURLCheck->setCheckable(true);
    // v2URLCheck must already exist, so BuildWidgets has to run before this function.
    connect(ActionURLCheck, &QAction::toggled, v2URLCheck, &QCheckBox::setChecked);

    ActionFileSaveTag = action("ActionFileSaveTag", QString::fromUtf8("タグのみ保存(&T)..."),
                               QString::fromUtf8("タグを保存|タグ情報のみをファイルに保存"));
    ActionFileSaveTag->setShortcut(QKeySequence("Ctrl+T"));
    ActionFileRemoveID3v1 = action("ActionFileRemoveID3v1", QString::fromUtf8("ID3v1を削除(&1)..."),
                                   QString::fromUtf8("ID3v1を削除|ID3v1タグをを削除"));
    ActionFileRemoveID3v2 = action("ActionFileRemoveID3v2", QString::fromUtf8("ID3v2を削除(&2)..."),
                                   QString::fromUtf8("ID3v2を削除|ID3v2タグを削除"));
    ActionFileRemoveLYRICS3 = action("ActionFileRemoveLYRICS3", QString::fromUtf8("LYRICS3を削除(&3)..."),
                                     QString::fromUtf8("LYRICS3を削除|LYRICS3タグを削除"));
    ActionFileLoadPicture = action("ActionFileLoadPicture", QString::fromUtf8("画像を読み込み(&L)..."),
                                   QString::fromUtf8("画像を読み込み|画像ファイルをID3v2タグへ読み込む"));
    ActionFileSavePicture = action("ActionFileSavePicture", QString::fromUtf8("画像を保存(&P)..."),
                                   QString::fromUtf8("画像を保存|IDv2タグの画像をファイルへ保存"));
    ActionFileLoadLyrics = action("ActionFileLoadLyrics", QString::fromUtf8("歌詞を読み込み(&Y)..."),
                                  QString::fromUtf8("歌詞を読み込み|歌詞ファイルをLYRICS3タグへ読み込む"));
    ActionFileSaveLyrics = action("ActionFileSaveLyrics", QString::fromUtf8("歌詞を保存(&R)..."),
                                  QString::fromUtf8("歌詞を保存|LYRICS3タグの歌詞をファイルへ保存"));
    // Checked at every start; not stored. Qt toggles the check itself.
    ActionOptionKeepTimestamp = action("ActionOptionKeepTimestamp", QString::fromUtf8("タイムスタンプを保持する(&K)"),
                                       QString::fromUtf8("タイムスタンプを保持する|ファイル保存時にファイル日時を変更しない"));
    ActionOptionKeepTimestamp->setCheckable(true);
    // The option starts out checked.
    ActionOptionKeepTimestamp->setChecked(true);

    connect(ActionFileOpen, &QAction::triggered, this, [this] { ActionFileOpenExecute(); });
    connect(ActionFileSave, &QAction::triggered, this, [this] { ActionFileSaveExecute(); });
    connect(ActionFileSaveTag, &QAction::triggered, this, [this] { ActionFileSaveTagExecute(); });
    connect(ActionFileRemoveID3v1, &QAction::triggered, this, [this] { ActionFileRemoveID3v1Execute(); });
    connect(ActionFileRemoveID3v2, &QAction::triggered, this, [this] { ActionFileRemoveID3v2Execute(); });
    connect(ActionFileRemoveLYRICS3, &QAction::triggered, this, [this] { ActionFileRemoveLYRICS3Execute(); });
    connect(ActionFileLoadPicture, &QAction::triggered, this, [this] { ActionFileLoadPictureExecute(); });
    connect(ActionFileSavePicture, &QAction::triggered, this, [this] { ActionFileSavePictureExecute(); });
    connect(ActionFileLoadLyrics, &QAction::triggered, this, [this] { ActionFileLoadLyricsExecute(); });
    connect(ActionFileSaveLyrics, &QAction::triggered, this, [this] { ActionFileSaveLyricsExecute(); });
    connect(ActionFileExit, &QAction::triggered, this, [this] { ActionFileExitExecute(); });
    connect(ActionHelpAbout, &QAction::triggered, this, [this] { ActionHelpAboutExecute(); });

    ActionFileOpen->setIcon(MenuIcon(MenuImage::Open));
    ActionFileSave->setIcon(MenuIcon(MenuImage::Save));
    // These four actions are also added to the window itself, so their shortcuts act on the window
    // as well as through the menu.
    addActions({ActionFileOpen, ActionFileSave, ActionFileSaveTag, ActionHelpAbout});

    QMenu* file = menuBar()->addMenu(QString::fromUtf8("ファイル(&F)"));
    File1 = file;
    file->setObjectName("File1");
    // ActionFileExecute runs each time the File menu opens, and once more at the end of this
    // function.
    connect(file, &QMenu::aboutToShow, this, [this] { ActionFileExecute(); });
    file->addAction(ActionFileOpen);
    file->addAction(ActionFileSave);
    file->addSeparator();
    file->addAction(ActionFileSaveTag);
    file->addSeparator();
    file->addAction(ActionFileRemoveID3v1);
    file->addAction(ActionFileRemoveID3v2);
    file->addAction(ActionFileRemoveLYRICS3);
    file->addSeparator();
    file->addAction(ActionFileLoadPicture);
    file->addAction(ActionFileSavePicture);
    file->addSeparator();
    file->addAction(ActionFileLoadLyrics);
    file->addAction(ActionFileSaveLyrics);
    file->addSeparator();
    file->addAction(ActionFileExit);
    // BuildOptionActions adds ActionOptionKeepTimestamp to its menu and wires URLJumpBtn and
    // v2URLCheck. It must therefore run after that action and the ID3v2 tab exist. The Help menu
    // follows it on the menu bar.
    BuildEditActions();
    BuildOptionActions();
    Help1 = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
    Help1->setObjectName("Help1");
    Help1->menuAction()->setStatusTip(QString::fromUtf8("ヘルプトピック"));
    Help1->addAction(ActionHelpAbout);
    // The update functions run once here, so the actions start in the state the menus would give
    // them.
    ActionFileExecute();
    ActionEditExecute();
}

void TMainForm::FormCreate()
{
    // Pictures are decoded with a bound on memory: a decompression bomb shows an error.
    QImageReader::setAllocationLimit(128);
    // The same icon is set for the application and for this window.
    QIcon icon = QuenfoldIcon();
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
}

}  // namespace quenfold
