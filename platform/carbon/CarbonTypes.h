#pragma once

#include "carbon/FourCharCode.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Types of the Carbon calls the program makes. Every OS object is a small integer
// reference into the stand-in's object table: 0 is none, and a stale reference gives a
// status (or an empty answer), never a crash.
namespace carbon {

using OSStatus = int32_t;
using OSType = uint32_t;
using UInt8 = uint8_t;
using UInt16 = uint16_t;
using UInt32 = uint32_t;
using SInt16 = int16_t;
using SInt32 = int32_t;
using ItemCount = uint32_t;
using ByteCount = uint32_t;
using OptionBits = uint32_t;
using EventTime = double; // seconds

using Ref = uint32_t;
using CFTypeRef = Ref;
using CFStringRef = Ref;
using CFAllocatorRef = Ref;
using EventRef = Ref;
using EventTargetRef = Ref;
using EventHandlerRef = Ref;
using EventHandlerCallRef = Ref;
using HIObjectRef = Ref;
using HIObjectClassRef = Ref;
using HIViewRef = Ref;
using ControlRef = Ref;
using HIToolbarRef = Ref;
using HIToolbarItemRef = Ref;
using MenuRef = Ref;
using WindowRef = Ref;

using EventParamName = OSType;
using EventParamType = OSType;

// Statuses the stand-in answers with.
constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;
constexpr OSStatus memFullErr = -108;
constexpr OSStatus errAECoercionFail = -1700;
constexpr OSStatus errInvalidWindowRef = -5600;
constexpr OSStatus eventParameterNotFoundErr = -9870;
constexpr OSStatus eventNotHandledErr = -9874;
constexpr OSStatus hiObjectClassExistsErr = -22080;
constexpr OSStatus hiObjectClassNotFoundErr = -22081; // stand-in's own code for an unknown class
constexpr OSStatus errUnknownControl = -30584;
constexpr OSStatus errInvalidMenuRef = -4500; // stand-in's own code for a stale menu

struct EventTypeSpec {
    OSType eventClass;
    UInt32 eventKind;
};

struct HIPoint {
    float x;
    float y;
};
struct HISize {
    float width;
    float height;
};
struct HIRect {
    HIPoint origin;
    HISize size;
};

// QuickDraw rectangle and point: 16-bit fields, vertical first.
struct Rect {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};
struct Point {
    SInt16 v;
    SInt16 h;
};

struct HICommand {
    UInt32 attributes;
    UInt32 commandID;
    struct {
        MenuRef menuRef;
        UInt16 menuItemIndex;
    } menu;
};

struct ControlEditTextSelectionRec {
    SInt16 selStart;
    SInt16 selEnd;
};

struct HIContentBorderMetrics {
    float top;
    float left;
    float bottom;
    float right;
};

// The libraries that hold the Carbon calls; "System.framework" holds malloc and free.
constexpr const char* kCarbonLibraries[] = {"carbon.framework", "/System/Library/Frameworks/carbon.framework/Carbon",
                                            "carbon"};
constexpr const char* kSystemLibrary = "System.framework";

} // namespace carbon
