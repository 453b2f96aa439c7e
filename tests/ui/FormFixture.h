// The window under test: a fresh main form per test, boxes and dialogs answered from a
// queue, and files with the tags a test needs.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTabWidget>

#include <memory>

#include "ID3v1.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"
#include "MainForm.h"
#include "TestSupport.h"
#include "Userlib.h"

namespace quenfold {

inline Bytes ImageBytes(int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 60));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(out.begin(), out.end());
}

class MainFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestAnswers::Clear();
        TestAnswers::Enable(true);
        form_ = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        form_.reset();
        TestAnswers::Clear();
        TestAnswers::Enable(false);
    }

    QString Path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }

    // A file with audio and the tags given; the ID3v2 record is written as it is.
    QString MakeFile(const char* name, ID3v2Tag* v2, ID3v1Tag* v1 = nullptr, LYRICS3Tag* l3 = nullptr)
    {
        auto path = dir_ / name;
        test::WriteAll(path, test::MpegFrames(10));
        if (v2 != nullptr) {
            EXPECT_TRUE(WriteID3v2(path, *v2));
        }
        if (l3 != nullptr) {
            EXPECT_TRUE(WriteLYRICS3(path, *l3));
        }
        if (v1 != nullptr) {
            EXPECT_TRUE(WriteID3v1(path, *v1));
        }
        return QString::fromStdString(path.string());
    }

    void Open(const QString& path)
    {
        form_->FilePath = path;
        form_->LoadFile(path);
    }

    QString TabText(QWidget* tab) const { return form_->PageCtrl->tabText(form_->PageCtrl->indexOf(tab)); }

    test::TempDir dir_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace quenfold
