// The Option menu (font, the Explorer-menu entry, keep time stamps, the code page of
// single-byte text) and the two link commands of the ID3v2 tab.
#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>

#include "ID3v2Text.h"
#include "MainForm.h"
#include "Userlib.h"

namespace quenfold {

namespace {

// The code pages offered, the one Japanese tags use first; those iconv lacks are left out.
struct CodePageRow {
    const char* name;
    const char* caption;
};
const CodePageRow kCodePages[] = {
    {"CP932", "日本語 (CP932, Shift_JIS)"},
    {"CP1252", "西ヨーロッパ (CP1252)"},
    {"ISO-8859-1", "西ヨーロッパ (ISO-8859-1)"},
    {"CP936", "中国語 簡体字 (CP936, GBK)"},
    {"CP949", "韓国語 (CP949)"},
    {"CP950", "中国語 繁体字 (CP950, Big5)"},
    {"CP1251", "キリル文字 (CP1251)"},
    {"CP1250", "中央ヨーロッパ (CP1250)"},
    {"CP1253", "ギリシャ語 (CP1253)"},
    {"CP1254", "トルコ語 (CP1254)"},
    {"CP1255", "ヘブライ語 (CP1255)"},
    {"CP1256", "アラビア語 (CP1256)"},
    {"CP1257", "バルト言語 (CP1257)"},
    {"CP1258", "ベトナム語 (CP1258)"},
    {"CP874", "タイ語 (CP874)"},
    {"KOI8-R", "キリル文字 (KOI8-R)"},
    {"KOI8-U", "キリル文字 ウクライナ語 (KOI8-U)"},
    {"ISO-8859-2", "中央ヨーロッパ (ISO-8859-2)"},
    {"ISO-8859-15", "西ヨーロッパ (ISO-8859-15)"},
    {"GB18030", "中国語 簡体字 (GB18030)"},
    {"EUC-JP", "日本語 (EUC-JP)"},
    {"EUC-KR", "韓国語 (EUC-KR)"},
};

const char* const kShellExtension = ".mp3";
const char* const kShellVerb = "Quenfold";

// A URL with a scheme as it stands; anything else names a file, relative to `folder`.
QUrl UrlOf(const QString& text, const QString& folder)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1) {
        return url;
    }
    const QString path = QDir::isAbsolutePath(text) || folder.isEmpty() ? text : QDir(folder).filePath(text);
    return QUrl::fromLocalFile(path);
}

}  // namespace

void TMainForm::BuildOptionActions()
{
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    ActionOptionFont = new QAction(u("フォント(&F)..."), this);
    ActionOptionFont->setObjectName("ActionOptionFont");
    SetHint(ActionOptionFont, u("フォントの変更|アプリケーション表示フォントの変更"));
    connect(ActionOptionFont, &QAction::triggered, this, [this] { ActionOptionFontExecute(); });

    ActionOptionAddMenu = new QAction(u("エクスプローラーのメニューに追加"), this);
    ActionOptionAddMenu->setObjectName("ActionOptionAddMenu");
    SetHint(ActionOptionAddMenu, u("エクスプローラーのメニューに追加|エクスプローラーのメニューに項目を追加する"));
    ActionOptionAddMenu->setCheckable(true);
    ActionOptionAddMenu->setEnabled(false);
    ActionOptionAddMenu->setVisible(false);
    connect(ActionOptionAddMenu, &QAction::triggered, this, [this] { ActionOptionAddMenuExecute(); });

    N9 = menuBar()->addMenu(u("設定(&O)"));
    N9->setObjectName("N9");
    connect(N9, &QMenu::aboutToShow, this, [this] { ActionOptionExecute(); });
    N9->addAction(ActionOptionFont);
    // Kept for the Explorer-menu command, which the menu does not offer.
    QMenu* formats = N9->addMenu(u("フォーマット(&M)"));
    formats->setObjectName("ActionOptionFormats1");
    ActionOptionFormats = formats->menuAction();
    ActionOptionFormats->setObjectName("ActionOptionFormats");
    ActionOptionFormats->setEnabled(false);
    ActionOptionFormats->setVisible(false);
    formats->addAction(ActionOptionAddMenu);
    N9->addAction(ActionOptionKeepTimestamp);
    N9->addSeparator();

    // The code page of ID3v1, LYRICS3 and ID3v2 ISO-8859-1 text.
    CodePageMenu = N9->addMenu(u("文字コード(&C)"));
    CodePageMenu->setObjectName("CodePageMenu");
    CodePageMenu->menuAction()->setStatusTip(u("ID3v1・LYRICS3・ID3v2 (ISO-8859-1) のテキストを読み書きする文字コード"));
    auto* group = new QActionGroup(this);
    for (const CodePageRow& row : kCodePages) {
        if (!IsKnownCodePage(row.name)) {
            continue;
        }
        QAction* a = CodePageMenu->addAction(u(row.caption));
        a->setData(QString::fromLatin1(row.name));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { ChooseCodePage(a->data().toString()); });
    }

    ActionURLJump = new QAction("Jump", this);
    ActionURLJump->setObjectName("ActionURLJump");
    connect(ActionURLJump, &QAction::triggered, this, [this] { ActionURLJumpExecute(); });
    connect(URLJumpBtn, &QPushButton::clicked, ActionURLJump, &QAction::trigger);
    // The check box shows the action's state; a click runs the action, which sets it.
    connect(v2URLCheck, &QCheckBox::clicked, this, [this] {
        v2URLCheck->setChecked(ActionURLCheck->isChecked());
        ActionURLCheckExecute();
    });

    FontDlgFont = QFont("Tahoma", 8);
    ChooseFont = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this, QString::fromUtf8("フォント"));
        if (ok) {
            font = chosen;
        }
        return ok;
    };
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void TMainForm::ActionOptionExecute()
{
    ActionOptionAddMenu->setChecked(HasShellMenu(kShellExtension, kShellVerb));
    // The environment variable wins over the menu: the menu then only shows its choice.
    const bool fixed = EnvironmentAnsiCodePage().has_value();
    const QString current = QString::fromStdString(AnsiCodePage());
    for (QAction* a : CodePageMenu->actions()) {
        a->setEnabled(!fixed);
        a->setChecked(a->data().toString().compare(current, Qt::CaseInsensitive) == 0);
        a->setStatusTip(fixed ? QString::fromUtf8("環境変数 QUENFOLD_ANSI_CODEPAGE で指定されています") : QString());
    }
}

void TMainForm::ActionOptionFontExecute()
{
    QFont font = FontDlgFont;
    if (!ChooseFont(font)) {
        return;
    }
    FontDlgFont = font;
    setFont(font);
    FitCommentsMemo();
}

void TMainForm::ActionOptionAddMenuExecute()
{
    if (ActionOptionAddMenu->isChecked()) {
        ActionOptionAddMenu->setChecked(!RemoveShellMenu(kShellExtension, kShellVerb));
        return;
    }
    const QString command = "\"" + QCoreApplication::applicationFilePath() + "\" \"%1\"";
    ActionOptionAddMenu->setChecked(AddShellMenu(kShellExtension, "mp3file", "MP3 オーディオ ファイル (mp3)", kShellVerb,
                                                 std::string("タグ 編集(&E)"), command.toStdString()));
}

void TMainForm::ActionURLJumpExecute()
{
    const QString text = v2URL->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // Nothing is reported: a link no program opens just does nothing.
    OpenUrl(UrlOf(text, FilePath.isEmpty() ? QString() : ExtractFilePath(FilePath)));
}

void TMainForm::ActionURLCheckExecute()
{
    if (ID3v2Showing) {
        return;
    }
    if (ActionURLCheck->isChecked()) {
        v2PictureData->hide();
        v2Picture->show();
        ActionURLCheck->setChecked(false);
    } else {
        v2PictureData->show();
        v2Picture->hide();
        ActionURLCheck->setChecked(true);
    }
    const int i = SelectedPictureType();
    Pictures[static_cast<std::size_t>(i)].IsLink = ActionURLCheck->isChecked() ? 1 : 0;
    v2Change();
    StoreID3v2();
    ShowID3v2();
}

void TMainForm::ChooseCodePage(const QString& name)
{
    if (name.compare(QString::fromStdString(AnsiCodePage()), Qt::CaseInsensitive) == 0) {
        return;
    }
    // The file is read again in the new code page: unsaved edits are saved or given up first.
    if (!AskToSaveChanges()) {
        ActionOptionExecute();
        return;
    }
    if (!StoreAnsiCodePage(name.toStdString())) {
        SetAnsiCodePageOverride(name.toStdString());  // for this run at least
        CentredMessageBox(this, QString::fromUtf8("文字コードの設定を保存できませんでした。この実行の間だけ使います。"),
                          QString::fromUtf8("文字コード"), MB_ICONWARNING | MB_SETFOREGROUND);
    } else {
        SetAnsiCodePageOverride({});
    }
    if (!FilePath.isEmpty()) {
        LoadFile(FilePath);
    }
}

}  // namespace quenfold
