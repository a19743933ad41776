// What the video branch does with fields, and what a stretch of pictures was
// found to be. Shared by the decoder's field filter, the conversion graph, the
// settings store and the command line.
#pragma once

// The "Deinterlace" setting. Auto deinterlaces interlaced video, recovers the
// frames of telecined film and leaves progressive pictures untouched; On
// treats every picture as interlaced (film still gets its frames back); Off
// passes every picture as decoded.
enum FieldMode : int {
    FieldAuto = 0,
    FieldOn = 1,
    FieldOff = 2,
};

// What a stretch of pictures is.
enum class PictureKind : int {
    Unknown = 0,     // not looked at yet
    Progressive = 1, // whole frames (also soft-telecined film: 23.976 coded frames)
    Interlaced = 2,  // two fields from different instants in every moving frame
    Telecined = 3,   // film with 3:2 pulldown woven into the frames
};

// "progressive", "interlaced", "telecined" or "unknown".
const char* PictureKindName(PictureKind kind);
