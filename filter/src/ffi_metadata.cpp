// The interface description records and their checksums.
#include "ffi_metadata.h"

#include "nolvo/filter/plugins_nolvo_ffi.h"

namespace plugins_nolvo_ffi::meta {
namespace {

// These pieces are joined at compile time into the records below, so a change to one reaches every
// record that contains it.
constexpr auto kModule = str("plugins_nolvo_ffi");
constexpr auto kObjectName = str("NolvoQuorFilter");
constexpr auto kFilterType = u8(kTypeObject) + kModule + kObjectName;
// The type constants refer to a type by kind, module and name; the definitions are separate
// records further down. A name changed here must change there as well.
constexpr auto kFilterErrorType = u8(kTypeEnum) + kModule + str("FilterError");
constexpr auto kBufferType = u8(kTypeRecord) + kModule + str("NativeInt16BufferMut");
constexpr auto kSettingsType = u8(kTypeRecord) + kModule + str("NolvoQuorFilterSettings");
constexpr auto kModeType = u8(kTypeEnum) + kModule + str("QuorMode");
// Same byte as kNoDefault, but named for its place: this one follows a function's name, the other
// follows the type of an argument or field.
constexpr auto kNotAsync = u8(0);
constexpr auto kNoDefault = u8(0);

constexpr auto kNamespaceRecord = u8(kNamespace) + kModule + kModule;

// Holds no list of members. The constructor and method records point back to the object by
// repeating kModule and kObjectName.
constexpr auto kObjectRecord =
    u8(kObject) + kModule + kObjectName + doc("Nolvo Quor noise filter exposed across the FFI boundary.");

// The byte after kNotAsync is the argument count, written by hand, and must match the name, type
// and default groups that follow. kResult is then followed by the success type and the error type.
constexpr auto kConstructorNew =
    u8(kConstructor) + kModule + kObjectName + str("new") + kNotAsync + u8(1) + str("settings") + kSettingsType +
    kNoDefault + u8(kResult) + kFilterType + kFilterErrorType +
    doc("Create a new filter.\n\nReturns immediately without blocking: runtime initialisation and model loading "
        "run in the background, and `process` passes audio through unfiltered until the session is ready.");

// Two arguments of the same record type. The success type is kUnit, since the call returns nothing
// and processed samples go to the memory that output describes.
constexpr auto kMethodProcess =
    u8(kMethod) + kModule + kObjectName + str("process") + kNotAsync + u8(2) + str("input") + kBufferType +
    kNoDefault + str("output") + kBufferType + kNoDefault + u8(kResult) + u8(kUnit) + kFilterErrorType +
    doc("Process a single frame of int16 PCM.\n\n`input` and `output` must be the same length, equal to "
        "`sample_rate * frame_duration_ms / 1000`.");

// The return type is a bare kUnit without kResult, so this method declares no FilterError, unlike
// process.
constexpr auto kMethodSetLevel =
    u8(kMethod) + kModule + kObjectName + str("set_noise_suppression_level") + kNotAsync + u8(1) + str("level") +
    u8(kF32) + kNoDefault + u8(kUnit) +
    doc("Update the noise suppression level (0.0..=100.0) applied to subsequent frames.");

// With an argument count of 0 the return type follows at once.
constexpr auto kMethodCloseSession =
    u8(kMethod) + kModule + kObjectName + str("close_session") + kNotAsync + u8(0) + u8(kUnit) +
    doc("Drop the per-track session without affecting the process-global runtime reference count.\n\nThe next "
        "`process` re-creates the session.");

// Each of the 4 fields is a name, a type, a default marker and a doc entry; the extra no_doc at
// the end belongs to the record itself. Field order and widths must match read_settings, because
// the serialised form has no field names to detect a mismatch.
constexpr auto kSettingsRecord = u8(kRecord) + kModule + str("NolvoQuorFilterSettings") + u8(4) + str("mode") +
                                 kModeType + kNoDefault + no_doc() + str("sample_rate") + u8(kU32) + kNoDefault +
                                 no_doc() + str("frame_duration_ms") + u8(kU8) + kNoDefault + no_doc() +
                                 str("noise_suppression_level") + u8(kF32) + kNoDefault + no_doc() + no_doc();

// Both fields are u64, so the pointer crosses as a plain number and the serialised record takes 16
// bytes, in the order read_int16_buffer expects. The last doc describes the record, the earlier
// ones its fields.
constexpr auto kBufferRecord =
    u8(kRecord) + kModule + str("NativeInt16BufferMut") + u8(2) + str("ptr") + u8(kU64) + kNoDefault +
    doc("Pointer to the buffer.") + str("len") + u8(kU64) + kNoDefault + doc("Number of `i16` samples in the buffer.") +
    doc("A buffer of `i16` samples owned by, and whose lifetime is managed by, the foreign language.");

// Plain-enum variant: name, no discriminant, no fields, no docstring.
template <size_t N>
constexpr auto plain_variant(const char (&name)[N]) {
    return str(name) + u8(0) + u8(0) + no_doc();
}

// Variant order matters: enums travel as numbers counted from 1, so VoiceIsolation is 1 and
// VoiceIsolationTelephony is 2, the values QuorMode declares and read_settings accepts. A new
// variant goes at the end, with the count of 2 raised.
constexpr auto kModeRecord = u8(kEnum) + kModule + str("QuorMode") + u8(kPlainEnum) + u8(0) + u8(2) +
                             plain_variant("VoiceIsolation") + plain_variant("VoiceIsolationTelephony") + u8(0) +
                             no_doc();

// The variants list no fields, because lower_filter_error sends only the variant number and the
// display text. Their order has to agree with the numbers of FilterError's kinds.
constexpr auto kErrorRecord = u8(kEnum) + kModule + str("FilterError") + u8(kFlatError) + u8(0) + u8(4) +
                              str("Sdk") + no_doc() + str("UnsupportedSampleRate") + no_doc() +
                              str("UnsupportedFrameDuration") + no_doc() + str("FrameSizeMismatch") + no_doc() +
                              u8(0) + no_doc();

}  // namespace
}  // namespace plugins_nolvo_ffi::meta

using namespace plugins_nolvo_ffi::meta;

// Exported data: the linker keeps it and the generator finds each record by
// its symbol in the static symbol table.
#define EXPORT_RECORD(symbol, record)                                                          \
    extern "C" PLUGINS_NOLVO_FFI_EXPORT __attribute__((used)) const decltype(record) symbol = record

// A const object at namespace scope would normally have internal linkage; the extern "C" in the
// macro makes it external and keeps the name unmangled, so it can be looked up by exactly this
// spelling.
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_NAMESPACE_PLUGINS_NOLVO_FFI, kNamespaceRecord);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_INTERFACE_NOLVOQUORFILTER, kObjectRecord);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_CONSTRUCTOR_NOLVOQUORFILTER_NEW, kConstructorNew);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_PROCESS, kMethodProcess);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_SET_NOISE_SUPPRESSION_LEVEL, kMethodSetLevel);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_CLOSE_SESSION, kMethodCloseSession);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_RECORD_NOLVOQUORFILTERSETTINGS, kSettingsRecord);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_RECORD_NATIVEINT16BUFFERMUT, kBufferRecord);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_ENUM_QUORMODE, kModeRecord);
EXPORT_RECORD(PLUGINS_NOLVO_FFI_META_ERROR_FILTERERROR, kErrorRecord);

extern "C" {

// Each checksum is computed from the same constant that is exported above, so the two cannot drift
// apart when a record is edited. Only the constructor and the methods have a checksum function.
uint16_t plugins_nolvo_ffi_checksum_constructor_nolvoquorfilter_new(void) { return checksum(kConstructorNew); }
uint16_t plugins_nolvo_ffi_checksum_method_nolvoquorfilter_process(void) { return checksum(kMethodProcess); }
uint16_t plugins_nolvo_ffi_checksum_method_nolvoquorfilter_set_noise_suppression_level(void) {
    return checksum(kMethodSetLevel);
}
uint16_t plugins_nolvo_ffi_checksum_method_nolvoquorfilter_close_session(void) {
    return checksum(kMethodCloseSession);
}

}  // extern "C"

namespace plugins_nolvo_ffi::meta {

// The symbol is also turned into text, so the name in the table always equals the exported one.
#define RECORD_VIEW(symbol, checksum_fn) RecordView{#symbol, symbol.bytes, sizeof(symbol.bytes), checksum_fn}

// Writes the number of entries, 10 here, through count, which must not be null. A null checksum
// function marks a record that has none, so callers must test it before calling. A new record
// needs an EXPORT_RECORD line and an entry here; nothing ties the two lists together.
const RecordView* records(size_t* count) {
    static const RecordView kViews[] = {
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_NAMESPACE_PLUGINS_NOLVO_FFI, nullptr),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_INTERFACE_NOLVOQUORFILTER, nullptr),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_CONSTRUCTOR_NOLVOQUORFILTER_NEW,
                    plugins_nolvo_ffi_checksum_constructor_nolvoquorfilter_new),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_PROCESS,
                    plugins_nolvo_ffi_checksum_method_nolvoquorfilter_process),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_SET_NOISE_SUPPRESSION_LEVEL,
                    plugins_nolvo_ffi_checksum_method_nolvoquorfilter_set_noise_suppression_level),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_CLOSE_SESSION,
                    plugins_nolvo_ffi_checksum_method_nolvoquorfilter_close_session),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_RECORD_NOLVOQUORFILTERSETTINGS, nullptr),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_RECORD_NATIVEINT16BUFFERMUT, nullptr),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_ENUM_QUORMODE, nullptr),
        RECORD_VIEW(PLUGINS_NOLVO_FFI_META_ERROR_FILTERERROR, nullptr),
    };
    *count = sizeof(kViews) / sizeof(kViews[0]);
    // The table is static, so the pointer stays valid after the return and the caller must not
    // free it.
    return kViews;
}

}  // namespace plugins_nolvo_ffi::meta
