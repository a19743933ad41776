/*
 * Maps each PictureKind to its lower-case name for traces; any other value gives "unknown".
 */
#include "platform/media/FieldTypes.h"

const char* PictureKindName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Progressive: return "progressive";
    case PictureKind::Interlaced: return "interlaced";
    case PictureKind::Telecined: return "telecined";
    default: return "unknown";
    }
}
