/*
 * Creates the MediaInfo object at construction and deletes it at destruction.
 */
#include "engine/MediaInfoObject.h"

MediaInfoObject::MediaInfoObject(MediaInfoLibrary& library)
    : library_(library), handle_(library.CreateObject()) {}

MediaInfoObject::~MediaInfoObject() {
    library_.DeleteObject(handle_);
}
