#pragma once

#include "carbon/CarbonCore.h"

#include <cstddef>

// HIToolbox of the Carbon stand-in: HIObject subclassing, the window toolbar and its
// items, the search field control, control data and keyboard focus.
namespace carbon {

using ControlPartCode = SInt16;
using ResType = OSType;
using MenuCommand = UInt32;

constexpr OSType kEventClassHIObject = fourCC("hiob");
constexpr UInt32 kEventHIObjectConstruct = 1;
constexpr UInt32 kEventHIObjectInitialize = 2;
constexpr UInt32 kEventHIObjectDestruct = 3;
constexpr EventParamName kEventParamHIObjectInstance = fourCC("hioi");
constexpr EventParamType typeHIObjectRef = fourCC("hiob");
constexpr EventParamType typeVoidPtr = fourCC("void");

// Registers classID as a subclass of baseClassID; constructProc receives the class's events
// of eventList for every object of the class (construct, initialize, destruct and more).
OSStatus HIObjectRegisterSubclass(CFStringRef classID, CFStringRef baseClassID, OptionBits options,
                                  EventHandlerUPP constructProc, UInt32 numEvents, const EventTypeSpec* eventList,
                                  void* constructData, HIObjectClassRef* outClassRef);
// Makes an object of a registered class: the construct event, then initEvent (may be 0)
// as its initialize event. The caller owns the object (CFRelease).
OSStatus HIObjectCreate(CFStringRef classID, EventRef initEvent, HIObjectRef* outObject);

constexpr OSType kEventClassToolbarItem = fourCC("tbit");
constexpr UInt32 kEventToolbarItemCreateCustomView = 6;
constexpr UInt32 kEventToolbarItemPerformAction = 8;
constexpr EventParamName kEventParamToolbarItemIdentifier = fourCC("tbii");
constexpr OptionBits kHIToolbarItemLabelDisabled = 1u << 5;
// The base class of every toolbar item.
constexpr const char* kHIToolbarItemClassID = "com.apple.hitoolbaritem";

// The toolbar of a window; 0 (and noErr) when the window has none. Not retained.
OSStatus GetWindowToolbar(WindowRef window, HIToolbarRef* outToolbar);
// The toolbar retains the item, asks it for its view and shows it.
OSStatus HIToolbarAppendItem(HIToolbarRef toolbar, HIToolbarItemRef item);
OSStatus HIToolbarInsertItemAtIndex(HIToolbarRef toolbar, HIToolbarItemRef item, SInt32 index);

OSStatus HIToolbarItemSetLabel(HIToolbarItemRef item, CFStringRef label);
OSStatus HIToolbarItemCopyLabel(HIToolbarItemRef item, CFStringRef* outLabel);
OSStatus HIToolbarItemSetHelpText(HIToolbarItemRef item, CFStringRef shortText, CFStringRef longText);
OSStatus HIToolbarItemCopyHelpText(HIToolbarItemRef item, CFStringRef* outShortText, CFStringRef* outLongText);
OSStatus HIToolbarItemSetEnabled(HIToolbarItemRef item, bool enabled);
bool HIToolbarItemIsEnabled(HIToolbarItemRef item);
OSStatus HIToolbarItemSetCommandID(HIToolbarItemRef item, MenuCommand command);
OSStatus HIToolbarItemGetCommandID(HIToolbarItemRef item, MenuCommand* outCommand);
OSStatus HIToolbarItemCopyIdentifier(HIToolbarItemRef item, CFStringRef* outIdentifier);

constexpr OSType kEventClassControl = fourCC("cntl");
constexpr UInt32 kEventControlSetFocusPart = 7;
constexpr UInt32 kEventControlSetData = 103;
constexpr UInt32 kEventControlGetSizeConstraints = 105;
constexpr EventParamName kEventParamControlPart = fourCC("cprt");
constexpr EventParamType typeControlPartCode = fourCC("cprt");
constexpr EventParamName kEventParamMinimumSize = fourCC("mnsz");
constexpr EventParamName kEventParamMaximumSize = fourCC("mxsz");
constexpr EventParamType typeHISize = fourCC("hisz");
constexpr ControlPartCode kControlNoPart = 0;
constexpr ControlPartCode kControlEditTextPart = 5;
constexpr ResType kControlEditTextSelectionTag = fourCC("sele");
constexpr ResType kControlEditTextCFStringTag = fourCC("cfst");
constexpr OSStatus errInvalidPartCode = -30565;
constexpr OSStatus errDataNotSupported = -30580;

OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, SInt32 bufferSize, void* buffer,
                        SInt32* outActualSize);
OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, SInt32 size, const void* data);
OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, SInt32* outMaxSize);
// The view that holds view; 0 when it is in none.
HIViewRef HIViewGetSuperview(HIViewRef view);
// The view's frame in its superview's coordinates.
OSStatus HIViewGetFrame(HIViewRef view, HIRect* outRect);
// The window that shows the control; 0 when none does.
WindowRef GetControlOwner(ControlRef control);
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part);

constexpr OSType kEventClassSearchField = fourCC("srfd");
constexpr UInt32 kEventSearchFieldCancelClicked = 1;
constexpr OSType kEventClassTextField = fourCC("txfd");
constexpr UInt32 kEventTextAccepted = 1;
constexpr UInt32 kEventTextDidChange = 3;
constexpr OptionBits kHISearchFieldAttributesCancel = 1u << 0;
constexpr OptionBits kHISearchFieldAttributesSearchIcon = 1u << 1;

// A search field control: a line edit with an optional cancel button and search icon whose
// click pops up the search menu; descriptiveText shows while the field is empty.
OSStatus HISearchFieldCreate(const HIRect* bounds, OptionBits attributes, MenuRef searchMenu,
                             CFStringRef descriptiveText, HIViewRef* outRef);
OSStatus HISearchFieldGetAttributes(HIViewRef field, OptionBits* outAttributes);
OSStatus HISearchFieldChangeAttributes(HIViewRef field, OptionBits setAttributes, OptionBits clearAttributes);
OSStatus HISearchFieldSetDescriptiveText(HIViewRef field, CFStringRef text);
OSStatus HISearchFieldCopyDescriptiveText(HIViewRef field, CFStringRef* outText);
// The field retains the menu it is given.
OSStatus HISearchFieldSetSearchMenu(HIViewRef field, MenuRef menu);
OSStatus HISearchFieldGetSearchMenu(HIViewRef field, MenuRef* outMenu);

void* malloc(std::size_t size);
void free(void* block);

} // namespace carbon
