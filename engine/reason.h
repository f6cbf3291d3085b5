// Why the passes drop an event, or what a rule did to one they kept. Every
// drop site names its reason (Drop(Reason::Pan)); the report counts events by
// these and nothing else, so that a count follows the rule that makes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quilmo {

enum class Reason : uint8_t {
  Kept,  // not dropped
  // Pass 1 drops
  LeftOutChannel,   // every event of a channel that is not converted
  Program,          // program change
  PitchBend,        // pitch bend
  Pressure,         // polyphonic and channel pressure
  Pan,              // CC10: weights the velocities instead
  Controller,       // every other controller but CC7 and CC64
  VolumeUnchanged,  // CC7 that leaves the loudest volume as it was
  Sysex,            // F0 and F7 messages
  OtherSystem,      // F1 to FE but FF
  Meta,             // a meta event that does not pass (by type in the report)
  Broken,           // cut off, a data byte of 128 or more, data before any status
  Folded,           // a strike folded into a sounding note
  ClosedNothing,    // a note-off that closed nothing (or left strikes sounding)
  // Pass 2 drops
  EarlyOffRemoved,  // an early note-off of a key that is silent by then
  CleanUpRelease,   // a release of pass 1 of a key that is silent by then
  CleanUpStrike,    // a strike of pass 1 of a key that is sounding by then
  // Kept, and what a rule did to them
  CloseRestrike,  // too close for an early release: off and on at once
  EarlyOff,       // an early note-off written by pass 1
  Cut,            // a forced note-off at the maximum length
  VolumeKept,     // CC7 that changes the loudest volume
  kCount
};

constexpr size_t kReasons = static_cast<size_t>(Reason::kCount);

}  // namespace quilmo
