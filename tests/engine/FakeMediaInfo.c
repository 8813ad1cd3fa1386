/* A library that exports only part of MediaInfo's flat interface: binding must refuse it. */
void* MediaInfo_New(void) {
    return 0;
}
void MediaInfo_Delete(void* handle) {
    (void)handle;
}
