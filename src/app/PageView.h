#pragma once

#include <cstdint>

class AddressFields;
class ByteFile;
class TMainFormUi;
class WorkImage;

// The page view: one 256-byte page of the working file as 16 rows of 16 hex cells with the
// characters beside them, the page selector and the offset fields. Page offset = page * 256.
class PageView {
public:
    PageView(TMainFormUi &ui, ByteFile &workFile, WorkImage &image, AddressFields &addressFields);

    // Empty cells, labels for page 0, the Edit group off.
    void clear();
    void clearHexCells();
    void clearCharCells();
    void show(int32_t offset);
    // Bytes past the old end extend the file; a gap before the page reads back as 00. A cell
    // that is no hex stops the store there; a byte it changed marks the image edited. The
    // characters, row labels and End view show what was stored; the hex cells keep their texts.
    void store(int32_t offset);
    // The working file opened again and shown from page 0.
    void showImage();
    // 16: the column headings pair the bytes into words, high byte first ("0H 0L 1H ..."), as a
    // 16-bit 93Cxx sends them and its image holds them; 8: one heading a byte.
    void setWordBits(unsigned bits);
    // Follows the hex grid's current cell in the other grids and the offset fields.
    void selectCell(int column, int row);
    // The offset of that cell of the page shown, in the offset fields; returned.
    int32_t showCurrentOffset(int row, int column);

private:
    // The label of a row, for the page at offset.
    void showAddresses(int32_t offset, int row);
    // The page selector reaches the last page of the image (at least page 100, as always);
    // the offset fields and the row labels get the digits its last address needs.
    void fitPageRange(uint64_t imageLength);
    void labelColumns();

    TMainFormUi &ui_;
    ByteFile &workFile_;
    WorkImage &image_;
    AddressFields &addressFields_;
    unsigned wordBits_ = 8;
};
