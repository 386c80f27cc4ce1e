#include "PageView.h"

#include "AddressFields.h"
#include "Cp437.h"
#include "HexText.h"
#include "TMainFormUi.h"
#include "UpDownControl.h"
#include "WorkImage.h"

#include "ByteFile.h"
#include "myfunc.h"

#include "TALed.h"
#include "THexGrid.h"
#include "Tnumedit.h"
#include "Thexedit.h"

#include <QGroupBox>
#include <QTableWidget>

#include <algorithm>

PageView::PageView(TMainFormUi &ui, ByteFile &workFile, WorkImage &image, AddressFields &addressFields)
    : ui_(ui), workFile_(workFile), image_(image), addressFields_(addressFields)
{
}

void PageView::clear()
{
    ui_.ALed1->setValue(false);
    ui_.ALed2->setValue(false);
    ui_.UpDown1->setPosition(0);
    ui_.GroupBox1->setEnabled(false);
    clearHexCells();
    clearCharCells();
    for (int row = 0; row < 16; ++row)
        ui_.HexGrid2->setCells(0, row, hexText(row * 16, addressFields_.viewDigits()));
    labelColumns();
}

void PageView::setWordBits(unsigned bits)
{
    wordBits_ = bits;
    labelColumns();
    ui_.HexGrid3->setToolTip(bits == 16 ? QStringLiteral("16-bit words, high byte (H) first, as the part sends them")
                                        : QString());
}

void PageView::labelColumns()
{
    for (int column = 0; column < 16; ++column) {
        const QString label = wordBits_ == 16 ? QString::number(column / 2, 16).toUpper() + (column % 2 ? 'L' : 'H')
                                              : hexText(static_cast<unsigned>(column), 2);
        ui_.HexGrid3->setCells(column, 0, label);
    }
}

void PageView::clearHexCells()
{
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            ui_.HexGrid1->setCells(column, row, QString());
}

void PageView::clearCharCells()
{
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            ui_.StringGrid2->item(row, column)->setText(QString());
}

void PageView::show(int32_t offset)
{
    ui_.ALed1->setValue(false);
    clearHexCells();
    clearCharCells();
    workFile_.seek(static_cast<uint64_t>(offset));
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            if (workFile_.eof()) {
                ui_.ALed1->setValue(true);
                return;
            }
            showAddresses(offset, row);
            const uint8_t byte = workFile_.readByte();
            ui_.HexGrid1->setCells(column, row, hexText(byte, 2));
            ui_.StringGrid2->item(row, column)->setText(Cp437::glyph(byte));
        }
    }
}

// The column headings are the chip's (bytes, or a word's high and low bytes), set with it.
void PageView::showAddresses(int32_t offset, int row)
{
    ui_.HexGrid2->setCells(0, row, hexText(static_cast<unsigned>(offset + row * 16), addressFields_.viewDigits()));
}

void PageView::store(int32_t offset)
{
    workFile_.seek(static_cast<uint64_t>(offset));
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const uint8_t byte = HexToByte(ui_.HexGrid1->Cells(column, row).toStdString());
            const uint64_t position = workFile_.position();
            if (position >= workFile_.length() || workFile_.readByte() != byte)
                image_.noteEdited();
            workFile_.seek(position);
            workFile_.writeByte(byte);
            // The other views follow each byte stored; the cell keeps its text as typed.
            showAddresses(offset, row);
            ui_.StringGrid2->item(row, column)->setText(Cp437::glyph(byte));
        }
    }
    // The file now reaches past the page.
    ui_.ALed1->setValue(false);
}

void PageView::showImage()
{
    workFile_.openReopen();
    fitPageRange(workFile_.length());
    ui_.UpDown1->setPosition(0);
    show(0);
    ui_.GroupBox1->setEnabled(true);
    ui_.ALed2->setValue(true);
}

void PageView::selectCell(int column, int row)
{
    ui_.StringGrid2->setCurrentCell(row, column);
    ui_.HexGrid2->setCurrentCell(row, 0);
    ui_.HexGrid3->setCurrentCell(0, column);
}

int32_t PageView::showCurrentOffset(int row, int column)
{
    // A grid without a current cell counts as its first cell.
    const int32_t offset = ui_.UpDown1->Position() * 256 + std::max(row, 0) * 16 + std::max(column, 0);
    ui_.numedit3->setText(QString::number(offset));
    ui_.hexedit1->setText(hexText(static_cast<unsigned>(offset), addressFields_.viewDigits()));
    return offset;
}

void PageView::fitPageRange(uint64_t imageLength)
{
    const uint64_t lastPage = imageLength > 0 ? (imageLength - 1) / 256 : 0;
    ui_.UpDown1->setMax(static_cast<int>(std::max<uint64_t>(AddressFields::kClassicLastPage, lastPage)));
    addressFields_.setPageRange(ui_.UpDown1->Max());
}
