/*
 * Implements name and index access to the table by expanding ORBI_VLC_FUNCTIONS once per
 * operation, so kRows, Entry and SetEntry share the macro list's order.
 */
#include "engine/VlcFunctionTable.h"

#include <cstring>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Each symbol name is stringized from the macro, so names can never drift from members.
const VlcFunctionTable::Row VlcFunctionTable::kRows[kRowCount] = {
#define ORBI_VLC_ROW(row, lib, name, type) {row, VlcLibrary::lib, #name},
    ORBI_VLC_FUNCTIONS(ORBI_VLC_ROW)
#undef ORBI_VLC_ROW
};

void* VlcFunctionTable::Entry(int index) const {
    // Rows are numbered from 1 while indexes are 0-based; index 0 reaches row 1,
    // libvlc_audio_get_volume, and out-of-range indexes fall to default.
    switch (index + 1) {
#define ORBI_VLC_GET(row, lib, name, type)                                                                   \
    case row:                                                                                                \
        return reinterpret_cast<void*>(name);
        ORBI_VLC_FUNCTIONS(ORBI_VLC_GET)
#undef ORBI_VLC_GET
    default:
        return nullptr;
    }
}

// The untyped pointer is cast to the row's own pointer type, so it must point to a function of
// that signature.
void VlcFunctionTable::SetEntry(int index, void* pointer) {
    switch (index + 1) {
#define ORBI_VLC_SET(row, lib, name, type)                                                                   \
    case row:                                                                                                \
        name = reinterpret_cast<type>(pointer);                                                              \
        break;
        ORBI_VLC_FUNCTIONS(ORBI_VLC_SET)
#undef ORBI_VLC_SET
    default:
        break;
    }
}

// Linear strcmp search over all 72 rows; `name` must not be null.
int VlcFunctionTable::IndexOf(const char* name) {
    for (int i = 0; i < kRowCount; ++i) {
        if (std::strcmp(kRows[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}
