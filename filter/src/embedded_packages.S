/* The two model packages, embedded whole. The build passes their paths as
   NOLVO_PACKAGE_PRO_V1_PATH and NOLVO_PACKAGE_TEL_V2_PATH. */
#define EMBED_PACKAGE(name, path)      \
    .section .rodata.name, "a", @progbits; \
    .balign 16;                        \
    .globl name##_data;                \
    .hidden name##_data;               \
    .type name##_data, @object;        \
name##_data:                           \
    .incbin path;                      \
name##_end:                            \
    .size name##_data, name##_end - name##_data; \
    .balign 8;                         \
    .globl name##_size;                \
    .hidden name##_size;               \
    .type name##_size, @object;        \
name##_size:                           \
    .quad name##_end - name##_data;    \
    .size name##_size, 8

EMBED_PACKAGE(nolvo_quor_pro_v1, NOLVO_PACKAGE_PRO_V1_PATH)
EMBED_PACKAGE(nolvo_quor_tel_v2, NOLVO_PACKAGE_TEL_V2_PATH)

    .section .note.GNU-stack, "", @progbits
