// The labels of the report's table, in English and in Japanese.
#pragma once

namespace quilmo {

// The labels of the table, English and Japanese.
struct Labels {
  // Every member points at a string literal in the two tables below, so the text lives as long as
  // the program and is never freed.
  const char* title;
  const char* before;
  const char* after;
  const char* lengthTicks;
  const char* lengthSeconds;
  const char* notes;
  const char* velocity;
  const char* keysAtOnce;
  const char* volume;
  // The one label that is a printf format: it takes two long long values, kept first and then
  // dropped, so 12 and 3 give "12 kept, 3 dropped". A translation must keep both %lld in that
  // order.
  const char* volumeKeptDropped;
  const char* channel;
  const char* events;
  const char* notesIn;
  const char* notesKept;
  const char* leftOut;
  const char* rules;
  const char* folds;
  const char* restrikes;
  const char* earlyOffs;
  // Both languages start this label with two spaces, which indents it as a detail of earlyOffs
  // above it.
  const char* earlyOffsRemoved;
  const char* cuts;
  const char* releasesDropped;
  const char* cleanUpReleases;
  const char* cleanUpStrikes;
  const char* removed;
  const char* program;
  const char* pitchBend;
  const char* pressure;
  const char* pan;
  const char* controllers;
  const char* sysex;
  const char* otherSystem;
  const char* metas;
  const char* leftOutChannels;
  const char* broken;
  const char* notConverted;
  const char* total;
  const char* files;
};

// Filled by position: the strings must follow the order of the members. Since all are const char*,
// a swapped pair still compiles and mislabels rows, and a string missing at the end leaves a null
// pointer.
inline const Labels kEnglish = {
    "Conversion report",
    "before",
    "after",
    "length (ticks)",
    "length (seconds)",
    "notes",
    "velocity min/mean/max",
    "most keys at once",
    "volume changes (CC7)",
    "%lld kept, %lld dropped",
    "channel",
    "events",
    "notes in",
    "notes kept",
    "left out",
    "note rules",
    "re-strikes folded",
    "close re-strikes",
    "early note-offs written",
    "  removed again by the clean-up",
    "notes cut at the maximum length",
    "note-offs that closed nothing",
    "note-offs dropped by the clean-up",
    "note-ons dropped by the clean-up",
    "removed",
    "program changes",
    "pitch bend",
    "pressure",
    "pan (CC10)",
    "other controllers",
    "system exclusive",
    "other system messages",
    "meta events",
    "events of channels left out",
    "broken events",
    "not converted",
    "Total",
    "files",
};

// Same order as kEnglish, entry for entry. Byte length is not display width here: "合計" is 6 bytes
// in UTF-8 but usually 4 terminal columns, so padding by bytes would misalign the table.
inline const Labels kJapanese = {
    "変換レポート",
    "変換前",
    "変換後",
    "長さ (ティック)",
    "長さ (秒)",
    "ノート数",
    "ベロシティ 最小/平均/最大",
    "最大同時発音数",
    "ボリューム変更 (CC7)",
    "残す %lld、削除 %lld",
    "チャンネル",
    "イベント",
    "入力ノート",
    "残ったノート",
    "変換しない",
    "ノート処理",
    "同一イベントとしてまとめた打鍵",
    "近すぎる再打鍵",
    "事前OFFを書いた数",
    "  後処理で削除した事前OFF",
    "最大ノートオン時間で切った数",
    "閉じるノートのないノートオフ",
    "後処理で削除したノートオフ",
    "後処理で削除したノートオン",
    "削除したイベント",
    "プログラムチェンジ",
    "ピッチベンド",
    "プレッシャー",
    "パン (CC10)",
    "その他のコントロール",
    "システムエクスクルーシブ",
    "その他のシステムメッセージ",
    "メタイベント",
    "変換しないチャンネルのイベント",
    "壊れたイベント",
    "変換されませんでした",
    "合計",
    "ファイル",
};

}  // namespace quilmo
