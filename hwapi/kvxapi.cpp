// kvxapi, the hardware-access library: the 38 exports of kvx/kvxapi.h. Each escape export builds
// its record (the OPENGL_CMD header {sub-code, 3, 0, 0} first, where it has one), sends it with
// ExtEscape on the screen DC or the context DC and unpacks the reply; the texture-list exports
// manage a list in the process's own memory, which the display driver reads during a dispatch.
//
// The process's values (its own process handle, the connection id and the frame-buffer base) are
// the library's per-process data: made at the library's first use in a process, which is its
// process attach.
#include <cstring>
#include <type_traits>

#include "kvx/kvxapi.h"
#include "platform/loader/libloader.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

namespace {

// Callers reach the display driver through thin exports that turn their arguments into a record of
// 32-bit words, send it in one escape and turn the answer into an error code where 0 is success.
// Command and HdcCommand build the OPENGL_CMD records, Escape and ScreenEscape send plain structs,
// and Result judges the answer. The connection id kept here comes from _KVX_ApiConnect and goes
// into many later records, so connecting comes first. _KVX_ApiSetContext must then fill in a
// context's hdc before the calls that are sent on the context's DC. The texture-list functions use
// no escape and have return values of their own.
struct ApiGlobals {
    // A real handle, made once at process attach; the connect, disconnect and create-context
    // records carry it as a word.
    HANDLE dupProcessHandle;
    // Written by _KVX_ApiConnect and set to 0 by _KVX_ApiDisconnect, so a record built after a
    // disconnect carries 0.
    KvxU32 apiConnectionId;
    // Kept because the disconnect record must hand it back to the driver; disconnecting does not
    // clear it.
    KvxU32 apiFrameBufferBase;
};

// Process attach: the process's own handle, duplicated for the escapes that name the process.
// The copy is not inheritable: a child process has no business with this process's handle.
void ProcessAttach(ApiGlobals& globals) {
    // GetCurrentProcess gives a pseudo-handle, a constant that means whichever process uses it, so
    // it could not name this process to anyone else. Duplicating it gives a real handle. With
    // DUPLICATE_SAME_ACCESS the access argument of 0 is ignored. A failure is only reported in a
    // message box, and the attach carries on.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                         &globals.dupProcessHandle, 0, FALSE, DUPLICATE_SAME_ACCESS))
        MessageBoxA(nullptr, "Couldn't duplicate handle!", "DupicateHandle()", MB_OK);
}

ApiGlobals& Globals() {
    return plat::win32::ProcessModuleData<ApiGlobals, &ProcessAttach>();
}

// The library's DLL entry: process attach makes the process's values (a process that uses the
// library without loading it makes them at the first call); the values end with the process.
BOOL __attribute__((stdcall)) DllEntryPoint(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Called for its effect alone: it makes the process's values now rather than at the first
        // export call.
        Globals();
    }
    return TRUE;
}

// Narrows a pointer or handle to one record word. The value survives only if it fits in 32 bits,
// which a 32-bit process guarantees.
KvxU32 Word(const void* p) {
    return static_cast<KvxU32>(reinterpret_cast<ULONG_PTR>(p));
}

// The reverse of Word for the stored hdc: the word is widened to pointer size before it becomes a
// handle. The context must not be null, so callers check it first.
HDC ContextDC(const kvx::ApiContext* context) {
    return reinterpret_cast<HDC>(static_cast<ULONG_PTR>(context->hdc));
}

// 0 for an escape the driver answered with more than 0, else the last error or 1.
KvxU32 Result(int answer) {
    // ExtEscape answers 0 for an escape that is not supported and less than 0 for an error, so
    // both count as failures here.
    if (answer > 0)
        return 0;
    // A failure may leave no last error. Returning 1 then keeps it from looking like success:
    // answer 0 with last error 0 gives 1, and answer -1 with last error 87 gives 87.
    const DWORD error = GetLastError();
    return error != 0 ? error : 1;
}

// Reports the error both ways, as the return value and as the thread's last error, so a caller may
// look at either.
KvxU32 InvalidParameter() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
}

template <typename In>
int Escape(HDC dc, KvxU32 code, const In& in, void* out = nullptr, int cjOut = 0,
           int cjIn = sizeof(In)) {
    // The record is handed over as raw bytes, so a type with its own copy logic is refused at
    // compile time.
    static_assert(std::is_trivially_copyable_v<In>);
    return ExtEscape(dc, static_cast<int>(code), cjIn, reinterpret_cast<const char*>(&in), cjOut,
                     static_cast<char*>(out));
}

// A plain escape on the screen DC, taken for the call and given back.
template <typename In> int ScreenEscape(KvxU32 code, const In& in, void* out, int cjOut) {
    HDC screen = GetDC(nullptr);
    const int answer = Escape(screen, code, in, out, cjOut);
    // Without a screen DC the escape has still been tried with a null one; only the release is
    // skipped.
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return answer;
}

kvx::OPENGLCMD Header(KvxU32 subCode) {
    return kvx::OPENGLCMD{subCode, kvx::kOglCmdFlags, 0, 0};
}

// An OPENGL_CMD record of the words after the header, on the context DC.
template <size_t N>
KvxU32 Command(const kvx::ApiContext* context, KvxU32 subCode, const KvxU32 (&words)[N],
               void* out = nullptr, int cjOut = 0) {
    // Checked before ContextDC reads the hdc. Exports that do not touch the context themselves,
    // such as _KVX_ApiRequestDmaBuffer, rely on this check.
    if (context == nullptr)
        return InvalidParameter();
    // Header and words must lie in one block because ExtEscape takes a single input buffer. N
    // comes from the caller's array, so the length sent follows the number of words: nine for a
    // dispatch, one for a DMA buffer request.
    struct {
        kvx::OPENGLCMD header;
        KvxU32 words[N];
    } record{Header(subCode), {}};
    std::memcpy(record.words, words, sizeof(words));
    return Result(Escape(ContextDC(context), kvx::kEscOpenGLCmd, record, out, cjOut));
}

// Makes an output optional: exports pass the caller's pointer straight through, and null means the
// value is not wanted.
void Store(KvxU32* out, KvxU32 value) {
    if (out != nullptr)
        *out = value;
}

// An OPENGL_CMD record whose words start with the context's hdc; the one-word reply, if any,
// goes to *reply.
template <typename... Words>
KvxU32 HdcCommand(const kvx::ApiContext* context, KvxU32 subCode, KvxU32* reply, Words... words) {
    // Command has the same check, but the hdc is read on the way there, so it is needed here too.
    if (context == nullptr)
        return InvalidParameter();
    // The hdc comes first and the arguments follow in call order. _KVX_ApiSetScissorRectState
    // passes five, which makes six words; with no arguments the record is the hdc alone.
    const KvxU32 record[] = {context->hdc, static_cast<KvxU32>(words)...};
    if (reply == nullptr)
        return Command(context, subCode, record);
    // Starts at 0 and is copied out whatever the result, so a call that fails without a reply
    // gives the caller 0 and not an old value.
    KvxU32 value = 0;
    const KvxU32 result = Command(context, subCode, record, &value, sizeof value);
    *reply = value;
    return result;
}

} // namespace

KVX_DLL_ENTRY_POINT(&DllEntryPoint)

// ---- connection, contexts, events --------------------------------------------------------------

KVXAPI KvxU32 _KVX_ApiConnect(KvxU32* frameBufferBase, std::uint8_t* busInterfaceMode) {
    // Taken by reference, because the reply is saved in the process's values below.
    ApiGlobals& globals = Globals();
    const kvx::ZnlConnectArgs args{Word(globals.dupProcessHandle), Word(GetDesktopWindow())};
    kvx::ZnlConnectReply reply{};
    const int answer = ScreenEscape(kvx::kZnlConnect, args, &reply, sizeof reply);
    // Saved before the answer is judged. As the reply starts zeroed, a connect that fails without
    // filling it replaces an earlier id and base with 0.
    globals.apiConnectionId = reply.connectionId;
    globals.apiFrameBufferBase = reply.frameBufferBase;
    Store(frameBufferBase, reply.frameBufferBase);
    if (busInterfaceMode != nullptr)
        *busInterfaceMode = reply.busInterfaceMode;
    return Result(answer);
}

KVXAPI KvxU32 _KVX_ApiDisconnect() {
    ApiGlobals& globals = Globals();
    const kvx::ZnlDisconnectArgs args{Word(globals.dupProcessHandle), globals.apiFrameBufferBase};
    // The connection is named by process handle and frame-buffer base, not by its id. The id is
    // cleared afterwards even if the driver refuses.
    const int answer = ScreenEscape(kvx::kZnlDisconnect, args, nullptr, 0);
    globals.apiConnectionId = 0;
    return Result(answer);
}

KVXAPI KvxU32 _KVX_ApiCreateContext(kvx::ApiContext* context) {
    if (context == nullptr)
        return InvalidParameter();
    KvxU32 id = 0;
    // Sent on the screen DC, since a new context has no hdc until _KVX_ApiSetContext stores one.
    const int answer =
        ScreenEscape(kvx::kZnlCreateContext,
                     kvx::ZnlCreateContextArgs{Word(Globals().dupProcessHandle)}, &id, sizeof id);
    // Written on failure too, where it is 0 unless the driver filled in a reply.
    context->contextId = id;
    return Result(answer);
}

KVXAPI KvxU32 _KVX_ApiDeleteContext(kvx::ApiContext* context) {
    if (context == nullptr)
        return InvalidParameter();
    // The hdc is both a word of the record and the DC it is sent on, so it must be set by now. The
    // context's own fields stay unchanged after the delete.
    const KvxU32 words[] = {Globals().apiConnectionId, context->hdc, context->contextId};
    return Command(context, kvx::kZnlDeleteContext, words);
}

KVXAPI KvxU32 _KVX_ApiSetContext(KvxU32 hdc, kvx::ApiContext* context) {
    if (context == nullptr)
        return InvalidParameter();
    // Must come before Command, which takes the DC from this field. It keeps the new value even
    // when the driver refuses.
    context->hdc = hdc;
    // The third word is the address of the caller's context, not its id.
    const KvxU32 words[] = {Globals().apiConnectionId, hdc, Word(context)};
    return Command(context, kvx::kZnlSetContext, words);
}

KVXAPI KvxU32 _KVX_ApiReleaseContext(kvx::ApiContext* context) {
    if (context == nullptr)
        return InvalidParameter();
    // A plain escape with a code of its own, without the OPENGL_CMD header; only the context id is
    // sent.
    return Result(Escape(ContextDC(context), kvx::kZnlReleaseContext,
                         kvx::ZnlReleaseContextArgs{context->contextId}));
}

KVXAPI KvxU32 _KVX_ApiQueryConfig(kvx::ApiContext* context, KvxU32 outputSize, void* output) {
    if (context == nullptr)
        return InvalidParameter();
    // There is no input record. The driver's reply goes straight into the caller's buffer, so
    // outputSize must not exceed what output can hold.
    return Result(ExtEscape(ContextDC(context), static_cast<int>(kvx::kEscZnlQueryConfig), 0,
                            nullptr, static_cast<int>(outputSize), static_cast<char*>(output)));
}

KVXAPI KvxU32 _KVX_ApiCreateEvents(KvxU32* eventNumber) {
    KvxU32 number = 0;
    const int answer =
        ScreenEscape(kvx::kZnlCreateEvents, kvx::ZnlCreateEventsArgs{Globals().apiConnectionId},
                     &number, sizeof number);
    Store(eventNumber, number);
    return Result(answer);
}

// ---- DMA buffers
// -------------------------------------------------------------------------------------

KVXAPI KvxU32 _KVX_ApiRequestDmaBuffer(kvx::ApiContext* context, KvxU32* handle,
                                       KvxU32* bufferAddress, KvxU32* usableBytes) {
    kvx::ZnlDmaBufferReply reply{};
    const KvxU32 words[] = {Globals().apiConnectionId};
    // A null context is refused inside Command. The reply is then still zeroed, so the three
    // outputs become 0 along with the error.
    const KvxU32 result = Command(context, kvx::kZnlRequestDmaBuffer, words, &reply, sizeof reply);
    Store(handle, reply.dmaHandle);
    Store(bufferAddress, reply.bufferAddress);
    Store(usableBytes, reply.usableBytes);
    return result;
}

KVXAPI KvxU32 _KVX_ApiDispatchDmaBuffer(kvx::ApiContext* context, kvx::ApiTextureList* list,
                                        KvxU32* handle, KvxU32 usedBytes, KvxU32 stateBytes,
                                        KvxU32 expansionBytes, KvxU32 tailBytes, KvxU32* newHandle,
                                        KvxU32* newBufferAddress, KvxU32* newUsableBytes,
                                        KvxU32 present) {
    if (handle == nullptr)
        return InvalidParameter();
    // Handle 0 means there is no buffer: the call counts as a success, sends nothing and leaves
    // the new-buffer outputs untouched.
    if (*handle == 0)
        return 0;
    // Copies the handle's value, so clearing *handle below does not alter the record.
    const KvxU32 words[] = {Globals().apiConnectionId,
                            context != nullptr ? context->contextId : 0,
                            *handle,
                            usedBytes,
                            stateBytes,
                            expansionBytes,
                            tailBytes,
                            present,
                            Word(list)};
    // The buffer is given up whatever the driver answers: it is never dispatched twice.
    *handle = 0;
    kvx::ZnlDmaBufferReply reply{};
    const KvxU32 result = Command(context, kvx::kZnlDispatchDmaBuffer, words, &reply, sizeof reply);
    // Stored after *handle was cleared, so a caller may pass the same variable as handle and
    // newHandle and find the next buffer's handle in it. If no reply came, it holds 0.
    Store(newHandle, reply.dmaHandle);
    Store(newBufferAddress, reply.bufferAddress);
    Store(newUsableBytes, reply.usableBytes);
    return result;
}

KVXAPI KvxU32 _KVX_ApiReleaseDmaBuffer(kvx::ApiContext* context, KvxU32* handle) {
    if (handle == nullptr || context == nullptr)
        return InvalidParameter();
    if (*handle == 0)
        return 0;
    // The handle is copied before it is cleared. A second release through the same variable then
    // finds 0 and returns without an escape.
    const kvx::ZnlReleaseDmaBufferArgs args{*handle};
    *handle = 0;
    return Result(Escape(ContextDC(context), kvx::kZnlReleaseDmaBuffer, args));
}

// ---- textures
// ----------------------------------------------------------------------------------------

KVXAPI KvxU32 _KVX_ApiCreateTexture(kvx::ApiContext* context, KvxU32 widthCode, KvxU32 heightCode,
                                    KvxU32 width, KvxU32 height, KvxU32 bytesPerTexel,
                                    KvxU32 levelCount, KvxU32 borderWidth, KvxU32 unused,
                                    KvxU32 tileRows, KvxU32 levelPointers, KvxU32 levelAddresses,
                                    KvxU32* textureHandle) {
    if (context == nullptr)
        return InvalidParameter();
    // The connection id goes first, then the arguments in parameter order. The word for unused is
    // sent too, because it holds its place in the record.
    const kvx::ZnlCreateTextureArgs args{Globals().apiConnectionId,
                                         widthCode,
                                         heightCode,
                                         width,
                                         height,
                                         bytesPerTexel,
                                         levelCount,
                                         borderWidth,
                                         unused,
                                         tileRows,
                                         levelPointers,
                                         levelAddresses};
    KvxU32 handle = 0;
    const int answer =
        Escape(ContextDC(context), kvx::kZnlCreateTexture, args, &handle, sizeof handle);
    Store(textureHandle, handle);
    return Result(answer);
}

KVXAPI KvxU32 _KVX_ApiDeleteTexture(kvx::ApiContext* context, KvxU32 textureHandle) {
    if (context == nullptr)
        return InvalidParameter();
    return Result(Escape(ContextDC(context), kvx::kZnlDeleteTexture,
                         kvx::ZnlDeleteTextureArgs{Globals().apiConnectionId, textureHandle}));
}

KVXAPI KvxU32 _KVX_ApiIsTextureResident(kvx::ApiContext* context, KvxU32 textureHandle,
                                        KvxU32* resident) {
    if (context == nullptr)
        return InvalidParameter();
    KvxU32 flag = 0;
    const int answer = Escape(ContextDC(context), kvx::kZnlIsTextureResident,
                              kvx::ZnlIsTextureResidentArgs{textureHandle}, &flag, sizeof flag);
    // The answer to the question is in *resident; the return value only tells whether the escape
    // worked. A texture that is not resident can therefore give result 0 with flag 0.
    Store(resident, flag);
    return Result(answer);
}

KVXAPI KvxU32 _KVX_ApiMakeTextureResident(kvx::ApiContext* context, KvxU32) {
    if (context == nullptr)
        return InvalidParameter();
    return Result(ExtEscape(ContextDC(context), 0, 0, nullptr, 0, nullptr));
}

KVXAPI KvxU32 _KVX_ApiUpdateTexturePriority(kvx::ApiContext* context, KvxU32) {
    if (context == nullptr)
        return InvalidParameter();
    return Result(ExtEscape(ContextDC(context), 0, 0, nullptr, 0, nullptr));
}

KVXAPI KvxU32 _KVX_ApiUpdateSubTexture(kvx::ApiContext* context, KvxU32 mode, KvxU32 textureHandle,
                                       KvxU32 markBusy, KvxU32 level, KvxU32 width, KvxU32 height,
                                       KvxU32 x, KvxU32 y, KvxU32 levelPointers,
                                       KvxU32 levelAddresses) {
    if (context == nullptr)
        return InvalidParameter();
    // The record's order differs from the parameters': mode comes before the connection id, and
    // level moves from before width to after y.
    const kvx::ZnlUpdateSubTextureArgs args{mode,
                                            Globals().apiConnectionId,
                                            textureHandle,
                                            markBusy,
                                            width,
                                            height,
                                            x,
                                            y,
                                            level,
                                            levelPointers,
                                            levelAddresses};
    const int answer = Escape(ContextDC(context), kvx::kZnlUpdateSubTexture, args);
    // Unlike the other escapes, this one passes a positive answer through, so 0 is never returned:
    // answer 2 gives 2, and answer 0 without a last error gives 1.
    return answer > 0 ? static_cast<KvxU32>(answer) : Result(answer);
}

// ---- texture lists
// -----------------------------------------------------------------------------------

KVXAPI kvx::ApiTextureList* _KVX_ApiCreateTextureList(KvxU32 capacity) {
    // Keeps the byte size computed below within 32 bits. With entries of 16 bytes, for example,
    // the limit is 0x0FFFFFFF entries, or 0xFFFFFFF0 bytes; one more would wrap to 0.
    if (capacity == 0 || capacity > 0xFFFFFFFFu / sizeof(kvx::ApiTextureListEntry))
        return nullptr;
    // With a null address, MEM_COMMIT reserves the pages as well. The list header and its entries
    // are two separate allocations, and both must be released.
    auto* list = static_cast<kvx::ApiTextureList*>(
        VirtualAlloc(nullptr, sizeof(kvx::ApiTextureList), MEM_COMMIT, PAGE_READWRITE));
    if (list == nullptr)
        return nullptr;
    void* entries = VirtualAlloc(nullptr, capacity * sizeof(kvx::ApiTextureListEntry), MEM_COMMIT,
                                 PAGE_READWRITE);
    if (entries == nullptr) {
        // The header was already allocated, so it is given back before failing. MEM_RELEASE
        // requires a size of 0 and the address VirtualAlloc returned.
        VirtualFree(list, 0, MEM_RELEASE);
        return nullptr;
    }
    list->listCount = 0;
    list->listBegin = Word(entries);
    // One past the last entry. For 4 entries of 16 bytes at 0x10000 this is 0x10040.
    list->listEnd = list->listBegin + capacity * sizeof(kvx::ApiTextureListEntry);
    list->listCursor = list->listBegin;
    return list;
}

KVXAPI void _KVX_ApiDestroyTextureList(kvx::ApiTextureList* list) {
    if (list == nullptr)
        return;
    // The entries go first, because their address is stored in the header that is freed next.
    if (list->listBegin != 0)
        VirtualFree(reinterpret_cast<void*>(static_cast<ULONG_PTR>(list->listBegin)), 0,
                    MEM_RELEASE);
    VirtualFree(list, 0, MEM_RELEASE);
}

KVXAPI KvxU32 _KVX_ApiAddTextureToList(kvx::ApiTextureList* list, KvxU32 textureHandle,
                                       KvxU32 flagAddress, KvxU32 registerBlock,
                                       KvxU32 allowanceBytes) {
    // The subtraction is unsigned, so a cursor beyond the end must be ruled out first or the space
    // left would wrap to a huge number. A full list has 0 bytes left and returns 0, which here
    // means the texture was not added.
    if (list == nullptr || list->listEnd < list->listCursor ||
        list->listEnd - list->listCursor < sizeof(kvx::ApiTextureListEntry))
        return 0;
    auto* entry =
        reinterpret_cast<kvx::ApiTextureListEntry*>(static_cast<ULONG_PTR>(list->listCursor));
    *entry = kvx::ApiTextureListEntry{textureHandle, flagAddress, registerBlock, allowanceBytes};
    // Cursor and count move together, so the cursor stays at listBegin plus listCount entries.
    // Handles are not compared, so adding one twice uses two entries.
    list->listCursor += sizeof(kvx::ApiTextureListEntry);
    list->listCount += 1;
    return 1;
}

KVXAPI void _KVX_ApiResetTextureList(kvx::ApiTextureList* list) {
    if (list == nullptr)
        return;
    // Only the count and cursor go back; the memory stays allocated and old entries are
    // overwritten as new ones are added.
    list->listCount = 0;
    list->listCursor = list->listBegin;
}

// ---- window buffers, regions, flips
// -------------------------------------------------------------------

KVXAPI KvxU32 _KVX_ApiSyncBuffers(kvx::ApiContext* context, KvxU32 present, KvxU32 x, KvxU32 y,
                                  KvxU32 width, KvxU32 height) {
    return HdcCommand(context, kvx::kZnlSyncBuffers, nullptr, Globals().apiConnectionId, present, x,
                      y, width, height);
}

KVXAPI KvxU32 _KVX_ApiCopySystemToPrimary(kvx::ApiContext* context, KvxU32 image, KvxU32 unused,
                                          KvxU32 imageWidth) {
    return HdcCommand(context, kvx::kZnlCopySystemToPrimary, nullptr, Globals().apiConnectionId,
                      image, unused, imageWidth);
}

KVXAPI KvxU32 _KVX_ApiCopyPrimaryToSystem(kvx::ApiContext* context, KvxU32 image, KvxU32 unused,
                                          KvxU32 imageWidth) {
    return HdcCommand(context, kvx::kZnlCopyPrimaryToSystem, nullptr, Globals().apiConnectionId,
                      image, unused, imageWidth);
}

KVXAPI KvxU32 _KVX_ApiNewBufferRegion(kvx::ApiContext* context, KvxU32 type, KvxU32* region) {
    KvxU32 handle = 0;
    // Passing &handle asks HdcCommand for the one-word reply, so region itself may be null.
    const KvxU32 result =
        HdcCommand(context, kvx::kZnlNewBufferRegion, &handle, Globals().apiConnectionId, type);
    Store(region, handle);
    return result;
}

KVXAPI KvxU32 _KVX_ApiDeleteBufferRegion(kvx::ApiContext* context, KvxU32 region) {
    // The region handle follows the hdc directly; unlike the creating call, this record carries no
    // connection id.
    return HdcCommand(context, kvx::kZnlDeleteBufferRegion, nullptr, region);
}

KVXAPI KvxU32 _KVX_ApiReadBufferRegion(kvx::ApiContext* context, KvxU32 region, KvxU32 x, KvxU32 y,
                                       KvxU32 width, KvxU32 height) {
    return HdcCommand(context, kvx::kZnlReadBufferRegion, nullptr, region, x, y, width, height);
}

KVXAPI KvxU32 _KVX_ApiDrawBufferRegion(kvx::ApiContext* context, KvxU32 region, KvxU32 x, KvxU32 y,
                                       KvxU32 width, KvxU32 height, KvxU32 destX, KvxU32 destY) {
    return HdcCommand(context, kvx::kZnlDrawBufferRegion, nullptr, region, x, y, width, height,
                      destX, destY);
}

KVXAPI KvxU32 _KVX_ApiSetScissorRectState(kvx::ApiContext* context, KvxU32 enable, KvxU32 left,
                                          KvxU32 right, KvxU32 top, KvxU32 bottom) {
    // The edges go as left, right, top, bottom, which is not the order of a Windows RECT (left,
    // top, right, bottom).
    return HdcCommand(context, kvx::kZnlSetScissorRect, nullptr, enable, left, right, top, bottom);
}

KVXAPI KvxU32 _KVX_ApiSetFlipStatus(kvx::ApiContext* context, KvxU32 value) {
    if (context == nullptr)
        return InvalidParameter();
    // The connection id precedes the hdc here, so HdcCommand, which puts the hdc first, cannot
    // build this record. In the driver's ZnlSetFlipStatus a value of 0 sets flipDisabled and any
    // other value clears it; DrvSwapBuffers does not flip while it is set.
    const KvxU32 words[] = {Globals().apiConnectionId, context->hdc, value};
    return Command(context, kvx::kZnlSetFlipStatus, words);
}

KVXAPI KvxU32 _KVX_ApiUpdateBufferPointers(kvx::ApiContext* context) {
    // Sends the context's own address as a word, as _KVX_ApiSetContext does.
    return HdcCommand(context, kvx::kZnlUpdateBufferPointers, nullptr, Word(context));
}

KVXAPI KvxU32 _KVX_ApiAllocateFrontBuffer(kvx::ApiContext* context) {
    // No arguments follow, so the hdc alone tells the driver which window is meant.
    return HdcCommand(context, kvx::kZnlAllocateFrontBuffer, nullptr);
}

KVXAPI KvxU32 _KVX_ApiFreeFrontBuffer(kvx::ApiContext* context) {
    return HdcCommand(context, kvx::kZnlFreeFrontBuffer, nullptr);
}

// ---- owned by the display driver
// --------------------------------------------------------------------

KVXAPI KvxU32 _KVX_ApiDrvDescribePixelFormat(KvxU32, KvxU32, KvxU32, KvxU32) {
    // Returns 0 without an escape or a look at the arguments, as do the four exports below. The
    // pixel-format and swap work is done by the driver's own DrvDescribePixelFormat,
    // DrvSetPixelFormat and DrvSwapBuffers.
    return 0;
}

KVXAPI KvxU32 _KVX_ApiDrvSetPixelFormat(KvxU32, KvxU32, KvxU32) {
    return 0;
}

KVXAPI KvxU32 _KVX_ApiDrvSwapBuffers(KvxU32) {
    return 0;
}

KVXAPI KvxU32 _KVX_ApiDrvForceClipUpdate(KvxU32) {
    return 0;
}

KVXAPI KvxU32 _KVX_ApiDrvDestroyWindow(KvxU32) {
    return 0;
}
