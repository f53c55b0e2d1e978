<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>engine</name>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>ロード(&amp;L)...</source>
        <translation>&amp;Load...</translation>
    </message>
    <message>
        <source>セーブ(&amp;S)...</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>タイトルに戻る(&amp;T)</source>
        <translation>Return to &amp;Title</translation>
    </message>
    <message>
        <source>終了(&amp;E)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>画面サイズ(&amp;W)</source>
        <translation>&amp;Window Size</translation>
    </message>
    <message>
        <source>ウィンドウ(&amp;W)</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>フルスクリーン(&amp;F)</source>
        <translation>&amp;Full Screen</translation>
    </message>
    <message>
        <source>表示の設定(&amp;D)...</source>
        <translation>&amp;Display Settings...</translation>
    </message>
    <message>
        <source>サウンドの設定(&amp;S)...</source>
        <translation>&amp;Sound Settings...</translation>
    </message>
    <message>
        <source>キャラクタの設定(&amp;C)...</source>
        <translation>&amp;Character Settings...</translation>
    </message>
    <message>
        <source>その他の設定(&amp;E)...</source>
        <translation>&amp;Other Settings...</translation>
    </message>
    <message>
        <source>オートパイロット[OFF](&amp;A)</source>
        <translation>&amp;Autopilot [OFF]</translation>
    </message>
    <message>
        <source>オートパイロット[ON](&amp;A)</source>
        <translation>&amp;Autopilot [ON]</translation>
    </message>
    <message>
        <source>終了してもよろしいですか？</source>
        <translation>Do you want to quit?</translation>
    </message>
    <message>
        <source>セーブ</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>ロード</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>%03d. [未使用]</source>
        <translation>%03d. [Empty]</translation>
    </message>
    <message>
        <source>システムセーブデータが壊れているか、このゲームのものではないため、読み込めませんでした。</source>
        <translation>The system save file is damaged or belongs to another game, so it could not be read.</translation>
    </message>
    <message>
        <source>設定、フラグ、既読の記録は最初の起動と同じ状態から始まります。</source>
        <translation>The settings, flags and read marks start as on a first run.</translation>
    </message>
    <message>
        <source>元のファイルは次の名前で残してあります：</source>
        <translation>The original file has been kept as:</translation>
    </message>
    <message>
        <source>元のファイルはそのまま残し、今回の設定などは保存しません：</source>
        <translation>The original file is left as it is, and this run saves no settings:</translation>
    </message>
    <message>
        <source>このセーブデータは壊れているか、このゲームのものではないため読み込めません</source>
        <translation>This saved game cannot be loaded: it is damaged or belongs to another game</translation>
    </message>
    <message>
        <source>セーブデータの終わりが見つかりません</source>
        <translation>The end of the saved game is missing</translation>
    </message>
    <message>
        <source>セーブデータのグラフィックが大きすぎます</source>
        <translation>The saved game holds pictures that are too large</translation>
    </message>
    <message>
        <source>システムメモリが不足しています</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>'%s'のオープンに失敗しました</source>
        <translation>'%s' could not be opened</translation>
    </message>
    <message>
        <source>'%s'の作成に失敗しました</source>
        <translation>'%s' could not be created</translation>
    </message>
    <message>
        <source>%d個以上のパックファイルを使用しました</source>
        <translation>More than %d pack files were used</translation>
    </message>
    <message>
        <source>%sのオープンに失敗しました</source>
        <translation>%s could not be opened</translation>
    </message>
    <message>
        <source>データ展開中にエラーが発生しました</source>
        <translation>An error occurred while unpacking data</translation>
    </message>
    <message>
        <source>データ圧縮中にエラーが発生しました</source>
        <translation>An error occurred while compressing data</translation>
    </message>
    <message>
        <source>データが途中で終わっています</source>
        <translation>The data ends too early</translation>
    </message>
    <message>
        <source>スクリプトファイルが見つかりません</source>
        <translation>No script file was found</translation>
    </message>
    <message>
        <source>インポートラベル'%s'の引数の数が違います</source>
        <translation>The import label '%s' has the wrong number of arguments</translation>
    </message>
    <message>
        <source>インポートラベル'%s'のリンクに失敗しました</source>
        <translation>The import label '%s' could not be linked</translation>
    </message>
    <message>
        <source>システムエクスポートリストに同じ名前を登録した</source>
        <translation>A name was registered twice in the system export list</translation>
    </message>
    <message>
        <source>スタックを使いきりました</source>
        <translation>The stack is exhausted</translation>
    </message>
    <message>
        <source>%d個以上の配列を使用しました</source>
        <translation>More than %d arrays were used</translation>
    </message>
    <message>
        <source>%d個以上のテキストを使用しました</source>
        <translation>More than %d texts were used</translation>
    </message>
    <message>
        <source>ビジュアルデータ以外(%s)を読み込みました</source>
        <translation>%s is not visual data</translation>
    </message>
    <message>
        <source>未定義データ(%s)をバッファに読み込みました</source>
        <translation>Undefined data (%s) was read into a buffer</translation>
    </message>
    <message>
        <source>PARTSデータ以外(%s)を読み込みました</source>
        <translation>%s is not PARTS data</translation>
    </message>
    <message>
        <source>PARTSデータ(%s)をバッファに読み込みました</source>
        <translation>PARTS data (%s) was read into a buffer</translation>
    </message>
    <message>
        <source>MASKデータ以外(%s)を読み込みました</source>
        <translation>%s is not MASK data</translation>
    </message>
    <message>
        <source>MASKデータ(%s)をバッファに読み込みました</source>
        <translation>MASK data (%s) was read into a buffer</translation>
    </message>
    <message>
        <source>MASKデータ(%s)のサイズがウィンドウサイズと違います</source>
        <translation>The size of the MASK data (%s) differs from the window size</translation>
    </message>
    <message>
        <source>テキストスタイラは%d文字までしか保持できない</source>
        <translation>A text styler holds at most %d characters</translation>
    </message>
    <message>
        <source>テキストスタイラ%dに対して%dバイト以上の文字列が登録された</source>
        <translation>Text styler %d was given a text of %d bytes or more</translation>
    </message>
    <message>
        <source>サウンドデータ以外を読み込みました</source>
        <translation>The data read is not sound data</translation>
    </message>
    <message>
        <source>使用できないサウンドデータを読み込みました</source>
        <translation>The sound data read cannot be used</translation>
    </message>
    <message>
        <source>オーディオの作成に失敗した</source>
        <translation>The audio could not be created</translation>
    </message>
    <message>
        <source>WMAデコーダの作成に失敗した</source>
        <translation>The WMA decoder could not be created</translation>
    </message>
    <message>
        <source>フォント「%s」が見つかりません</source>
        <translation>The font "%s" was not found</translation>
    </message>
    <message>
        <source>スクリプトファイルが壊れています</source>
        <translation>The script file is damaged</translation>
    </message>
    <message>
        <source>スクリプトの不正なコードを実行しました(%d)</source>
        <translation>The script ran invalid code (%d)</translation>
    </message>
</context>
<context>
    <name>dialogs</name>
    <message>
        <source>OK(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>キャンセル(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>初期値(&amp;I)</source>
        <translation>&amp;Defaults</translation>
    </message>
    <message>
        <source>表示の設定</source>
        <translation>Display Settings</translation>
    </message>
    <message>
        <source>サウンドの設定</source>
        <translation>Sound Settings</translation>
    </message>
    <message>
        <source>その他の設定</source>
        <translation>Other Settings</translation>
    </message>
    <message>
        <source>キャラクタの設定</source>
        <translation>Character Settings</translation>
    </message>
    <message>
        <source>メッセージの速度</source>
        <translation>Message speed</translation>
    </message>
    <message>
        <source>遅い</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>速い</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>オートパイロットの改ページ速度</source>
        <translation>Autopilot page speed</translation>
    </message>
    <message>
        <source>画面効果</source>
        <translation>Screen effects</translation>
    </message>
    <message>
        <source>あり</source>
        <translation>On</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>イベント演出</source>
        <translation>Event scenes</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Hシーンだけ</source>
        <translation>Adult only</translation>
    </message>
    <message>
        <source>通常シーンだけ</source>
        <translation>Story only</translation>
    </message>
    <message>
        <source>フォント</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>ゴシック</source>
        <translation>Gothic</translation>
    </message>
    <message>
        <source>明朝</source>
        <translation>Mincho</translation>
    </message>
    <message>
        <source>メッセージウィンドウの色</source>
        <translation>Message window colour</translation>
    </message>
    <message>
        <source>ボイスのボリューム</source>
        <translation>Voice volume</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>BGMのボリューム</source>
        <translation>Music volume</translation>
    </message>
    <message>
        <source>効果音のボリューム</source>
        <translation>Sound effects volume</translation>
    </message>
    <message>
        <source>環境効果音のボリューム</source>
        <translation>Ambience volume</translation>
    </message>
    <message>
        <source>エッチシーン効果音のボリューム</source>
        <translation>Adult scene effects volume</translation>
    </message>
    <message>
        <source>選択肢表示時のマウスカーソルの動作</source>
        <translation>Pointer when choices appear</translation>
    </message>
    <message>
        <source>手動で移動</source>
        <translation>Stays</translation>
    </message>
    <message>
        <source>自動的に移動</source>
        <translation>Jumps to them</translation>
    </message>
    <message>
        <source>メッセージスキップの動作</source>
        <translation>Message skip</translation>
    </message>
    <message>
        <source>既読のみとばす</source>
        <translation>Read text only</translation>
    </message>
    <message>
        <source>全てとばす</source>
        <translation>All text</translation>
    </message>
    <message>
        <source>設定するキャラクタ</source>
        <translation>Character</translation>
    </message>
    <message>
        <source>音量の設定</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>サンプル</source>
        <translation>Sample</translation>
    </message>
    <message>
        <source>文字色の設定</source>
        <translation>Text colour</translation>
    </message>
</context>
<context>
    <name>library</name>
    <message>
        <source>TPX — Game Library</source>
        <translation>TPX — Game Library</translation>
    </message>
    <message>
        <source>&amp;Add…</source>
        <translation>&amp;Add…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Play</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Last played</source>
        <translation>Last played</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>Choose a game folder or its script image (.bch)</source>
        <translation>Choose a game folder or its script image (.bch)</translation>
    </message>
    <message>
        <source>Script images (*.bch)</source>
        <translation>Script images (*.bch)</translation>
    </message>
    <message>
        <source>%1 holds no game: there is no script image (*.bch) in it.</source>
        <translation>%1 holds no game: there is no script image (*.bch) in it.</translation>
    </message>
    <message>
        <source>The game list %1 was damaged. It was kept as %2 and the library starts empty.</source>
        <translation>The game list %1 was damaged. It was kept as %2 and the library starts empty.</translation>
    </message>
    <message>
        <source>The game list %1 could not be written.</source>
        <translation>The game list %1 could not be written.</translation>
    </message>
    <message>
        <source>No games yet: add a game folder with Add…, or start a game once with tpx GAME_DIR.</source>
        <translation>No games yet: add a game folder with Add…, or start a game once with tpx GAME_DIR.</translation>
    </message>
    <message>
        <source>Playing %1</source>
        <translation>Playing %1</translation>
    </message>
    <message>
        <source>%1 ended with an error (exit status %2).</source>
        <translation>%1 ended with an error (exit status %2).</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>%1 could not be started.</translation>
    </message>
    <message>
        <source>The folder %1 is gone.</source>
        <translation>The folder %1 is gone.</translation>
    </message>
    <message>
        <source>Game</source>
        <translation>Game</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>desktop</name>
    <message>
        <source>Screenshot saved: %1</source>
        <translation>Screenshot saved: %1</translation>
    </message>
    <message>
        <source>The screenshot could not be saved: %1</source>
        <translation>The screenshot could not be saved: %1</translation>
    </message>
    <message>
        <source>Save a Screenshot	Print</source>
        <translation>Save a Screenshot	Print</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
</context>
<context>
    <name>help</name>
    <message>
        <source>Usage: tpx [OPTIONS] [GAME_DIR]
Plays the game in GAME_DIR (its script image *.bch, pack archives *.bin, saves).
Without GAME_DIR: the program's own folder if it holds a *.bch, else the current folder;
in a window, when neither holds one, the game library opens.
GAME_DIR may also be the script image itself (GAME_DIR/NAME.bch).
The Print key saves a screenshot in $XDG_PICTURES_DIR/TPX (~/Pictures/TPX).</source>
        <translation>Usage: tpx [OPTIONS] [GAME_DIR]
Plays the game in GAME_DIR (its script image *.bch, pack archives *.bin, saves).
Without GAME_DIR: the program's own folder if it holds a *.bch, else the current folder;
in a window, when neither holds one, the game library opens.
GAME_DIR may also be the script image itself (GAME_DIR/NAME.bch).
The Print key saves a screenshot in $XDG_PICTURES_DIR/TPX (~/Pictures/TPX).</translation>
    </message>
    <message>
        <source>  --headless          no window and no sound device; every message box is printed as one
                      line on standard output: [info] TEXT, [question] TEXT, [error] TEXT
                      (UTF-8, line breaks written as \n). A build without the window
                      backend always runs this way.</source>
        <translation>  --headless          no window and no sound device; every message box is printed as one
                      line on standard output: [info] TEXT, [question] TEXT, [error] TEXT
                      (UTF-8, line breaks written as \n). A build without the window
                      backend always runs this way.</translation>
    </message>
    <message>
        <source>  --step MS           every tick's time step is exactly MS milliseconds (reproducible runs)</source>
        <translation>  --step MS           every tick's time step is exactly MS milliseconds (reproducible runs)</translation>
    </message>
    <message>
        <source>  --ticks N           end normally after tick N</source>
        <translation>  --ticks N           end normally after tick N</translation>
    </message>
    <message>
        <source>  --input FILE        replay input events from FILE (one 'TICK EVENT ARGS' a line):
                      keydown KEY [repeat], keyup KEY, ldown X Y, lup X Y, rdown X Y,
                      rup X Y, click X Y, move X Y, wheel DELTA, command ID, activate 0|1;
                      KEY: shift ctrl escape enter space up down left right f1-f12,
                      a letter or a digit</source>
        <translation>  --input FILE        replay input events from FILE (one 'TICK EVENT ARGS' a line):
                      keydown KEY [repeat], keyup KEY, ldown X Y, lup X Y, rdown X Y,
                      rup X Y, click X Y, move X Y, wheel DELTA, command ID, activate 0|1;
                      KEY: shift ctrl escape enter space up down left right f1-f12,
                      a letter or a digit</translation>
    </message>
    <message>
        <source>  --shot TICK:FILE.png  after tick TICK has rendered, write the back buffer as PNG
                      (may be given several times)</source>
        <translation>  --shot TICK:FILE.png  after tick TICK has rendered, write the back buffer as PNG
                      (may be given several times)</translation>
    </message>
    <message>
        <source>  --answer LIST       answers for message boxes and dialogs, comma-separated, in order:
                      yes, no, ok, cancel, slot:N, set:ID=VALUE</source>
        <translation>  --answer LIST       answers for message boxes and dialogs, comma-separated, in order:
                      yes, no, ok, cancel, slot:N, set:ID=VALUE</translation>
    </message>
    <message>
        <source>  --save-dir DIR      where save files go; without it the game folder when it is writable,
                      else $XDG_DATA_HOME/tpx/&lt;game folder name&gt; (~/.local/share/tpx/...),
                      created when the first save is written</source>
        <translation>  --save-dir DIR      where save files go; without it the game folder when it is writable,
                      else $XDG_DATA_HOME/tpx/&lt;game folder name&gt; (~/.local/share/tpx/...),
                      created when the first save is written</translation>
    </message>
    <message>
        <source>  --audio-out FILE.wav  (headless) write the mixed sound to a RIFF/WAVE file</source>
        <translation>  --audio-out FILE.wav  (headless) write the mixed sound to a RIFF/WAVE file</translation>
    </message>
    <message>
        <source>  --max-fps N         cap the frame rate at N (default: the display's rate)</source>
        <translation>  --max-fps N         cap the frame rate at N (default: the display's rate)</translation>
    </message>
    <message>
        <source>  --scale N|auto      (windowed) show the game N times its size (1-4), or the largest
                      whole scale that fits the screen (auto, the default on high-DPI
                      screens); the picture stays sharp and the game keeps its size</source>
        <translation>  --scale N|auto      (windowed) show the game N times its size (1-4), or the largest
                      whole scale that fits the screen (auto, the default on high-DPI
                      screens); the picture stays sharp and the game keeps its size</translation>
    </message>
    <message>
        <source>  --log-level LEVEL   what goes to standard error: error, warn (default), info, debug</source>
        <translation>  --log-level LEVEL   what goes to standard error: error, warn (default), info, debug</translation>
    </message>
    <message>
        <source>  --memory-limit SIZE  the game's memory budget: pictures, texts, arrays and decoded
                      data past SIZE end the game with the out-of-memory message
                      (bytes, or with K, M or G; default 2G)</source>
        <translation>  --memory-limit SIZE  the game's memory budget: pictures, texts, arrays and decoded
                      data past SIZE end the game with the out-of-memory message
                      (bytes, or with K, M or G; default 2G)</translation>
    </message>
    <message>
        <source>  --lang ja|en        the engine's own texts (menus, dialogs, boxes) in Japanese or
                      English (default: from the locale; ja in headless runs); also
                      picks the game translation GAME_DIR/translations/LANG.po</source>
        <translation>  --lang ja|en        the engine's own texts (menus, dialogs, boxes) in Japanese or
                      English (default: from the locale; ja in headless runs); also
                      picks the game translation GAME_DIR/translations/LANG.po</translation>
    </message>
    <message>
        <source>  --translation FILE  play with the translation FILE.po (or .mo); none: untranslated</source>
        <translation>  --translation FILE  play with the translation FILE.po (or .mo); none: untranslated</translation>
    </message>
    <message>
        <source>  --text-hook PORT    serve each completed message as UTF-8 over a WebSocket on
                      127.0.0.1:PORT (the last 20 to a client that connects later)</source>
        <translation>  --text-hook PORT    serve each completed message as UTF-8 over a WebSocket on
                      127.0.0.1:PORT (the last 20 to a client that connects later)</translation>
    </message>
    <message>
        <source>  --text-clipboard    copy each completed message to the clipboard</source>
        <translation>  --text-clipboard    copy each completed message to the clipboard</translation>
    </message>
    <message>
        <source>  --self-voicing      read each message aloud from the start (the V key turns it on
                      and off at any time)</source>
        <translation>  --self-voicing      read each message aloud from the start (the V key turns it on
                      and off at any time)</translation>
    </message>
    <message>
        <source>  --speech-rate WPM   the reading speed, 80-450 words a minute (default 175)</source>
        <translation>  --speech-rate WPM   the reading speed, 80-450 words a minute (default 175)</translation>
    </message>
    <message>
        <source>  --speech-start      read each message as it starts printing, not once it is complete</source>
        <translation>  --speech-start      read each message as it starts printing, not once it is complete</translation>
    </message>
    <message>
        <source>  --gamepad-settings  choose what each gamepad button does (kept in
                      $XDG_CONFIG_HOME/tpx/gamepad.conf), then exit</source>
        <translation>  --gamepad-settings  choose what each gamepad button does (kept in
                      $XDG_CONFIG_HOME/tpx/gamepad.conf), then exit</translation>
    </message>
    <message>
        <source>  --kill, /KILL       close the copy playing GAME_DIR, or without GAME_DIR every copy
                      of this user, and exit (says on standard error what it found)</source>
        <translation>  --kill, /KILL       close the copy playing GAME_DIR, or without GAME_DIR every copy
                      of this user, and exit (says on standard error what it found)</translation>
    </message>
    <message>
        <source>  --version           print the version and exit</source>
        <translation>  --version           print the version and exit</translation>
    </message>
    <message>
        <source>  --help              print this help and exit</source>
        <translation>  --help              print this help and exit</translation>
    </message>
    <message>
        <source>Exit status: 0 after a normal end, 1 after a fatal error, 2 for a bad command line.
Script functions, resource names and input codes: docs/functions.md.</source>
        <translation>Exit status: 0 after a normal end, 1 after a fatal error, 2 for a bad command line.
Script functions, resource names and input codes: docs/functions.md.</translation>
    </message>
</context>
</TS>
