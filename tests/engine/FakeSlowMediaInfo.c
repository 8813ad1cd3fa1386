/* A whole MediaInfo flat interface whose Open never finishes in time: a file MediaInfo gets stuck on.
 * Only the calls the size reader makes do anything; the rest exist so that binding accepts it. */
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>
#include <wchar.h>

/* The address of this int is the handle that New gives out; nothing ever reads or writes its
   value, so any non-null handle the caller passes back is accepted. */
static int object;

void* MediaInfo_New(void) {
    return &object;
}
void MediaInfo_Delete(void* h) {
    (void)h;
}
/* Open sleeps for 60 seconds before reporting success, so a caller whose read limit is shorter
   gives up first, while the sleeping thread stays inside this library until the sleep ends. */
size_t MediaInfo_Open(void* h, const wchar_t* name) {
    (void)h;
    (void)name;
    sleep(60);
    return 1;
}
void MediaInfo_Close(void* h) {
    (void)h;
}
const wchar_t* MediaInfo_Option(void* h, const wchar_t* name, const wchar_t* value) {
    (void)h;
    (void)name;
    (void)value;
    return L"";
}
/* Get answers "640" for every stream kind, number and parameter, so any read that did finish would
   parse a non-zero size; a size of 0 therefore shows the caller gave up rather than read a value. */
const wchar_t* MediaInfo_Get(void* h, int kind, size_t number, const wchar_t* parameter, int info,
                             int search) {
    (void)h;
    (void)kind;
    (void)number;
    (void)parameter;
    (void)info;
    (void)search;
    return L"640";
}
const wchar_t* MediaInfo_Inform(void* h, size_t reserved) {
    (void)h;
    (void)reserved;
    return L"";
}

/* Each generated function takes no arguments and returns NULL, so only its exported name matches
   the real entry point; none of them is meant to be called. */
#define UNUSED_ENTRY(name)                                                                                   \
    void* name(void) {                                                                                       \
        return NULL;                                                                                         \
    }
UNUSED_ENTRY(MediaInfoList_New)
UNUSED_ENTRY(MediaInfoList_Delete)
UNUSED_ENTRY(MediaInfoList_Open)
UNUSED_ENTRY(MediaInfo_Open_Buffer_Init)
UNUSED_ENTRY(MediaInfo_Open_Buffer_Continue)
UNUSED_ENTRY(MediaInfo_Open_Buffer_Continue_GoTo_Get)
UNUSED_ENTRY(MediaInfo_Open_Buffer_Finalize)
UNUSED_ENTRY(MediaInfo_Open_NextPacket)
UNUSED_ENTRY(MediaInfoList_Close)
UNUSED_ENTRY(MediaInfoList_Inform)
UNUSED_ENTRY(MediaInfoList_Option)
UNUSED_ENTRY(MediaInfo_GetI)
UNUSED_ENTRY(MediaInfoList_GetI)
UNUSED_ENTRY(MediaInfoList_Get)
UNUSED_ENTRY(MediaInfo_Output_Buffer_Get)
UNUSED_ENTRY(MediaInfo_Output_Buffer_GetI)
UNUSED_ENTRY(MediaInfo_State_Get)
UNUSED_ENTRY(MediaInfoList_State_Get)
UNUSED_ENTRY(MediaInfo_Count_Get)
UNUSED_ENTRY(MediaInfoList_Count_Get)
UNUSED_ENTRY(MediaInfoList_Count_Get_Files)
