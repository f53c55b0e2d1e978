<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>engine</name>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>ロード(&amp;L)...</source>
        <translation>ロード(&amp;L)...</translation>
    </message>
    <message>
        <source>セーブ(&amp;S)...</source>
        <translation>セーブ(&amp;S)...</translation>
    </message>
    <message>
        <source>タイトルに戻る(&amp;T)</source>
        <translation>タイトルに戻る(&amp;T)</translation>
    </message>
    <message>
        <source>終了(&amp;E)</source>
        <translation>終了(&amp;E)</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>設定(&amp;S)</translation>
    </message>
    <message>
        <source>画面サイズ(&amp;W)</source>
        <translation>画面サイズ(&amp;W)</translation>
    </message>
    <message>
        <source>ウィンドウ(&amp;W)</source>
        <translation>ウィンドウ(&amp;W)</translation>
    </message>
    <message>
        <source>フルスクリーン(&amp;F)</source>
        <translation>フルスクリーン(&amp;F)</translation>
    </message>
    <message>
        <source>表示の設定(&amp;D)...</source>
        <translation>表示の設定(&amp;D)...</translation>
    </message>
    <message>
        <source>サウンドの設定(&amp;S)...</source>
        <translation>サウンドの設定(&amp;S)...</translation>
    </message>
    <message>
        <source>キャラクタの設定(&amp;C)...</source>
        <translation>キャラクタの設定(&amp;C)...</translation>
    </message>
    <message>
        <source>その他の設定(&amp;E)...</source>
        <translation>その他の設定(&amp;E)...</translation>
    </message>
    <message>
        <source>オートパイロット[OFF](&amp;A)</source>
        <translation>オートパイロット[OFF](&amp;A)</translation>
    </message>
    <message>
        <source>オートパイロット[ON](&amp;A)</source>
        <translation>オートパイロット[ON](&amp;A)</translation>
    </message>
    <message>
        <source>終了してもよろしいですか？</source>
        <translation>終了してもよろしいですか？</translation>
    </message>
    <message>
        <source>セーブ</source>
        <translation>セーブ</translation>
    </message>
    <message>
        <source>ロード</source>
        <translation>ロード</translation>
    </message>
    <message>
        <source>%03d. [未使用]</source>
        <translation>%03d. [未使用]</translation>
    </message>
    <message>
        <source>システムセーブデータが壊れているか、このゲームのものではないため、読み込めませんでした。</source>
        <translation>システムセーブデータが壊れているか、このゲームのものではないため、読み込めませんでした。</translation>
    </message>
    <message>
        <source>設定、フラグ、既読の記録は最初の起動と同じ状態から始まります。</source>
        <translation>設定、フラグ、既読の記録は最初の起動と同じ状態から始まります。</translation>
    </message>
    <message>
        <source>元のファイルは次の名前で残してあります：</source>
        <translation>元のファイルは次の名前で残してあります：</translation>
    </message>
    <message>
        <source>元のファイルはそのまま残し、今回の設定などは保存しません：</source>
        <translation>元のファイルはそのまま残し、今回の設定などは保存しません：</translation>
    </message>
    <message>
        <source>このセーブデータは壊れているか、このゲームのものではないため読み込めません</source>
        <translation>このセーブデータは壊れているか、このゲームのものではないため読み込めません</translation>
    </message>
    <message>
        <source>セーブデータの終わりが見つかりません</source>
        <translation>セーブデータの終わりが見つかりません</translation>
    </message>
    <message>
        <source>セーブデータのグラフィックが大きすぎます</source>
        <translation>セーブデータのグラフィックが大きすぎます</translation>
    </message>
    <message>
        <source>システムメモリが不足しています</source>
        <translation>システムメモリが不足しています</translation>
    </message>
    <message>
        <source>'%s'のオープンに失敗しました</source>
        <translation>'%s'のオープンに失敗しました</translation>
    </message>
    <message>
        <source>'%s'の作成に失敗しました</source>
        <translation>'%s'の作成に失敗しました</translation>
    </message>
    <message>
        <source>%d個以上のパックファイルを使用しました</source>
        <translation>%d個以上のパックファイルを使用しました</translation>
    </message>
    <message>
        <source>%sのオープンに失敗しました</source>
        <translation>%sのオープンに失敗しました</translation>
    </message>
    <message>
        <source>データ展開中にエラーが発生しました</source>
        <translation>データ展開中にエラーが発生しました</translation>
    </message>
    <message>
        <source>データ圧縮中にエラーが発生しました</source>
        <translation>データ圧縮中にエラーが発生しました</translation>
    </message>
    <message>
        <source>データが途中で終わっています</source>
        <translation>データが途中で終わっています</translation>
    </message>
    <message>
        <source>スクリプトファイルが見つかりません</source>
        <translation>スクリプトファイルが見つかりません</translation>
    </message>
    <message>
        <source>インポートラベル'%s'の引数の数が違います</source>
        <translation>インポートラベル'%s'の引数の数が違います</translation>
    </message>
    <message>
        <source>インポートラベル'%s'のリンクに失敗しました</source>
        <translation>インポートラベル'%s'のリンクに失敗しました</translation>
    </message>
    <message>
        <source>システムエクスポートリストに同じ名前を登録した</source>
        <translation>システムエクスポートリストに同じ名前を登録した</translation>
    </message>
    <message>
        <source>スタックを使いきりました</source>
        <translation>スタックを使いきりました</translation>
    </message>
    <message>
        <source>%d個以上の配列を使用しました</source>
        <translation>%d個以上の配列を使用しました</translation>
    </message>
    <message>
        <source>%d個以上のテキストを使用しました</source>
        <translation>%d個以上のテキストを使用しました</translation>
    </message>
    <message>
        <source>ビジュアルデータ以外(%s)を読み込みました</source>
        <translation>ビジュアルデータ以外(%s)を読み込みました</translation>
    </message>
    <message>
        <source>未定義データ(%s)をバッファに読み込みました</source>
        <translation>未定義データ(%s)をバッファに読み込みました</translation>
    </message>
    <message>
        <source>PARTSデータ以外(%s)を読み込みました</source>
        <translation>PARTSデータ以外(%s)を読み込みました</translation>
    </message>
    <message>
        <source>PARTSデータ(%s)をバッファに読み込みました</source>
        <translation>PARTSデータ(%s)をバッファに読み込みました</translation>
    </message>
    <message>
        <source>MASKデータ以外(%s)を読み込みました</source>
        <translation>MASKデータ以外(%s)を読み込みました</translation>
    </message>
    <message>
        <source>MASKデータ(%s)をバッファに読み込みました</source>
        <translation>MASKデータ(%s)をバッファに読み込みました</translation>
    </message>
    <message>
        <source>MASKデータ(%s)のサイズがウィンドウサイズと違います</source>
        <translation>MASKデータ(%s)のサイズがウィンドウサイズと違います</translation>
    </message>
    <message>
        <source>テキストスタイラは%d文字までしか保持できない</source>
        <translation>テキストスタイラは%d文字までしか保持できない</translation>
    </message>
    <message>
        <source>テキストスタイラ%dに対して%dバイト以上の文字列が登録された</source>
        <translation>テキストスタイラ%dに対して%dバイト以上の文字列が登録された</translation>
    </message>
    <message>
        <source>サウンドデータ以外を読み込みました</source>
        <translation>サウンドデータ以外を読み込みました</translation>
    </message>
    <message>
        <source>使用できないサウンドデータを読み込みました</source>
        <translation>使用できないサウンドデータを読み込みました</translation>
    </message>
    <message>
        <source>オーディオの作成に失敗した</source>
        <translation>オーディオの作成に失敗した</translation>
    </message>
    <message>
        <source>WMAデコーダの作成に失敗した</source>
        <translation>WMAデコーダの作成に失敗した</translation>
    </message>
    <message>
        <source>フォント「%s」が見つかりません</source>
        <translation>フォント「%s」が見つかりません</translation>
    </message>
    <message>
        <source>スクリプトファイルが壊れています</source>
        <translation>スクリプトファイルが壊れています</translation>
    </message>
    <message>
        <source>スクリプトの不正なコードを実行しました(%d)</source>
        <translation>スクリプトの不正なコードを実行しました(%d)</translation>
    </message>
</context>
<context>
    <name>dialogs</name>
    <message>
        <source>OK(&amp;O)</source>
        <translation>OK(&amp;O)</translation>
    </message>
    <message>
        <source>キャンセル(&amp;C)</source>
        <translation>キャンセル(&amp;C)</translation>
    </message>
    <message>
        <source>初期値(&amp;I)</source>
        <translation>初期値(&amp;I)</translation>
    </message>
    <message>
        <source>表示の設定</source>
        <translation>表示の設定</translation>
    </message>
    <message>
        <source>サウンドの設定</source>
        <translation>サウンドの設定</translation>
    </message>
    <message>
        <source>その他の設定</source>
        <translation>その他の設定</translation>
    </message>
    <message>
        <source>キャラクタの設定</source>
        <translation>キャラクタの設定</translation>
    </message>
    <message>
        <source>メッセージの速度</source>
        <translation>メッセージの速度</translation>
    </message>
    <message>
        <source>遅い</source>
        <translation>遅い</translation>
    </message>
    <message>
        <source>速い</source>
        <translation>速い</translation>
    </message>
    <message>
        <source>オートパイロットの改ページ速度</source>
        <translation>オートパイロットの改ページ速度</translation>
    </message>
    <message>
        <source>画面効果</source>
        <translation>画面効果</translation>
    </message>
    <message>
        <source>あり</source>
        <translation>あり</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>イベント演出</source>
        <translation>イベント演出</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Hシーンだけ</source>
        <translation>Hシーンだけ</translation>
    </message>
    <message>
        <source>通常シーンだけ</source>
        <translation>通常シーンだけ</translation>
    </message>
    <message>
        <source>フォント</source>
        <translation>フォント</translation>
    </message>
    <message>
        <source>ゴシック</source>
        <translation>ゴシック</translation>
    </message>
    <message>
        <source>明朝</source>
        <translation>明朝</translation>
    </message>
    <message>
        <source>メッセージウィンドウの色</source>
        <translation>メッセージウィンドウの色</translation>
    </message>
    <message>
        <source>ボイスのボリューム</source>
        <translation>ボイスのボリューム</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>BGMのボリューム</source>
        <translation>BGMのボリューム</translation>
    </message>
    <message>
        <source>効果音のボリューム</source>
        <translation>効果音のボリューム</translation>
    </message>
    <message>
        <source>環境効果音のボリューム</source>
        <translation>環境効果音のボリューム</translation>
    </message>
    <message>
        <source>エッチシーン効果音のボリューム</source>
        <translation>エッチシーン効果音のボリューム</translation>
    </message>
    <message>
        <source>選択肢表示時のマウスカーソルの動作</source>
        <translation>選択肢表示時のマウスカーソルの動作</translation>
    </message>
    <message>
        <source>手動で移動</source>
        <translation>手動で移動</translation>
    </message>
    <message>
        <source>自動的に移動</source>
        <translation>自動的に移動</translation>
    </message>
    <message>
        <source>メッセージスキップの動作</source>
        <translation>メッセージスキップの動作</translation>
    </message>
    <message>
        <source>既読のみとばす</source>
        <translation>既読のみとばす</translation>
    </message>
    <message>
        <source>全てとばす</source>
        <translation>全てとばす</translation>
    </message>
    <message>
        <source>設定するキャラクタ</source>
        <translation>設定するキャラクタ</translation>
    </message>
    <message>
        <source>音量の設定</source>
        <translation>音量の設定</translation>
    </message>
    <message>
        <source>サンプル</source>
        <translation>サンプル</translation>
    </message>
    <message>
        <source>文字色の設定</source>
        <translation>文字色の設定</translation>
    </message>
</context>
<context>
    <name>library</name>
    <message>
        <source>TPX — Game Library</source>
        <translation>TPX — ゲームライブラリ</translation>
    </message>
    <message>
        <source>&amp;Add…</source>
        <translation>追加(&amp;A)…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>削除(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>プレイ(&amp;P)</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>Last played</source>
        <translation>最後に遊んだ日時</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>翻訳</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>まだ遊んでいません</translation>
    </message>
    <message>
        <source>Choose a game folder or its script image (.bch)</source>
        <translation>ゲームのフォルダかスクリプトファイル(.bch)を選んでください</translation>
    </message>
    <message>
        <source>Script images (*.bch)</source>
        <translation>スクリプトファイル (*.bch)</translation>
    </message>
    <message>
        <source>%1 holds no game: there is no script image (*.bch) in it.</source>
        <translation>%1 にはゲームがありません（スクリプトファイル *.bch がありません）。</translation>
    </message>
    <message>
        <source>The game list %1 was damaged. It was kept as %2 and the library starts empty.</source>
        <translation>ゲームの一覧 %1 が壊れていました。%2 として残し、空の一覧で始めます。</translation>
    </message>
    <message>
        <source>The game list %1 could not be written.</source>
        <translation>ゲームの一覧 %1 を書き込めませんでした。</translation>
    </message>
    <message>
        <source>No games yet: add a game folder with Add…, or start a game once with tpx GAME_DIR.</source>
        <translation>ゲームはまだありません。「追加…」でゲームのフォルダを加えるか、一度 tpx GAME_DIR で始めてください。</translation>
    </message>
    <message>
        <source>Playing %1</source>
        <translation>%1 をプレイ中</translation>
    </message>
    <message>
        <source>%1 ended with an error (exit status %2).</source>
        <translation>%1 はエラーで終了しました（終了コード %2）。</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>%1 を起動できませんでした。</translation>
    </message>
    <message>
        <source>The folder %1 is gone.</source>
        <translation>フォルダ %1 が見つかりません。</translation>
    </message>
    <message>
        <source>Game</source>
        <translation>ゲーム</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
</context>
<context>
    <name>desktop</name>
    <message>
        <source>Screenshot saved: %1</source>
        <translation>スクリーンショットを保存しました: %1</translation>
    </message>
    <message>
        <source>The screenshot could not be saved: %1</source>
        <translation>スクリーンショットを保存できませんでした: %1</translation>
    </message>
    <message>
        <source>Save a Screenshot	Print</source>
        <translation>スクリーンショットを保存	Print</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>詳細</translation>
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
        <translation>使い方: tpx [オプション] [GAME_DIR]
GAME_DIR のゲーム（スクリプトファイル *.bch、パックファイル *.bin、セーブデータ）を遊びます。
GAME_DIR がないとき: プログラムのフォルダに *.bch があればそこ、なければ現在のフォルダ。
ウィンドウで起動してどちらにもないときは、ゲームライブラリが開きます。
GAME_DIR にはスクリプトファイルそのもの（GAME_DIR/NAME.bch）も指定できます。
Print キーでスクリーンショットを $XDG_PICTURES_DIR/TPX（~/Pictures/TPX）に保存します。</translation>
    </message>
    <message>
        <source>  --headless          no window and no sound device; every message box is printed as one
                      line on standard output: [info] TEXT, [question] TEXT, [error] TEXT
                      (UTF-8, line breaks written as \n). A build without the window
                      backend always runs this way.</source>
        <translation>  --headless          ウィンドウもサウンドデバイスも使いません。メッセージボックスは標準出力に
                      1行ずつ書かれます: [info] TEXT、[question] TEXT、[error] TEXT
                      （UTF-8、改行は \n）。ウィンドウのないビルドは常にこの動作です。</translation>
    </message>
    <message>
        <source>  --step MS           every tick's time step is exactly MS milliseconds (reproducible runs)</source>
        <translation>  --step MS           1ティックの時間を常に MS ミリ秒にします（再現できる実行）</translation>
    </message>
    <message>
        <source>  --ticks N           end normally after tick N</source>
        <translation>  --ticks N           ティック N のあとで正常に終了します</translation>
    </message>
    <message>
        <source>  --input FILE        replay input events from FILE (one 'TICK EVENT ARGS' a line):
                      keydown KEY [repeat], keyup KEY, ldown X Y, lup X Y, rdown X Y,
                      rup X Y, click X Y, move X Y, wheel DELTA, command ID, activate 0|1;
                      KEY: shift ctrl escape enter space up down left right f1-f12,
                      a letter or a digit</source>
        <translation>  --input FILE        FILE の入力イベントを再生します（1行に 'TICK EVENT ARGS'）:
                      keydown KEY [repeat], keyup KEY, ldown X Y, lup X Y, rdown X Y,
                      rup X Y, click X Y, move X Y, wheel DELTA, command ID, activate 0|1;
                      KEY: shift ctrl escape enter space up down left right f1-f12、
                      英字または数字</translation>
    </message>
    <message>
        <source>  --shot TICK:FILE.png  after tick TICK has rendered, write the back buffer as PNG
                      (may be given several times)</source>
        <translation>  --shot TICK:FILE.png  ティック TICK の描画後、バックバッファを PNG で書き出します
                      （複数回指定できます）</translation>
    </message>
    <message>
        <source>  --answer LIST       answers for message boxes and dialogs, comma-separated, in order:
                      yes, no, ok, cancel, slot:N, set:ID=VALUE</source>
        <translation>  --answer LIST       メッセージボックスとダイアログへの答え。カンマ区切りで順に:
                      yes, no, ok, cancel, slot:N, set:ID=VALUE</translation>
    </message>
    <message>
        <source>  --save-dir DIR      where save files go; without it the game folder when it is writable,
                      else $XDG_DATA_HOME/tpx/&lt;game folder name&gt; (~/.local/share/tpx/...),
                      created when the first save is written</source>
        <translation>  --save-dir DIR      セーブデータの保存先。指定がなければ書き込めるときはゲームのフォルダ、
                      そうでなければ $XDG_DATA_HOME/tpx/&lt;ゲームのフォルダ名&gt;
                      （~/.local/share/tpx/...）。最初のセーブのときに作られます</translation>
    </message>
    <message>
        <source>  --audio-out FILE.wav  (headless) write the mixed sound to a RIFF/WAVE file</source>
        <translation>  --audio-out FILE.wav  （headless）ミックスした音を RIFF/WAVE ファイルに書き出します</translation>
    </message>
    <message>
        <source>  --max-fps N         cap the frame rate at N (default: the display's rate)</source>
        <translation>  --max-fps N         フレームレートを N までにします（既定: ディスプレイのレート）</translation>
    </message>
    <message>
        <source>  --scale N|auto      (windowed) show the game N times its size (1-4), or the largest
                      whole scale that fits the screen (auto, the default on high-DPI
                      screens); the picture stays sharp and the game keeps its size</source>
        <translation>  --scale N|auto      （ウィンドウ）ゲームを N 倍（1-4）で、または画面に収まる最大の整数倍で
                      表示します（auto、高DPIの画面での既定）。絵はくっきりしたまま、
                      ゲームの大きさは変わりません</translation>
    </message>
    <message>
        <source>  --log-level LEVEL   what goes to standard error: error, warn (default), info, debug</source>
        <translation>  --log-level LEVEL   標準エラーに書く内容: error, warn（既定）, info, debug</translation>
    </message>
    <message>
        <source>  --memory-limit SIZE  the game's memory budget: pictures, texts, arrays and decoded
                      data past SIZE end the game with the out-of-memory message
                      (bytes, or with K, M or G; default 2G)</source>
        <translation>  --memory-limit SIZE  ゲームのメモリ予算: 絵、テキスト、配列、展開したデータが SIZE を
                      超えると、メモリ不足のメッセージでゲームが終わります
                      （バイト数、または K, M, G 付き。既定 2G）</translation>
    </message>
    <message>
        <source>  --lang ja|en        the engine's own texts (menus, dialogs, boxes) in Japanese or
                      English (default: from the locale; ja in headless runs); also
                      picks the game translation GAME_DIR/translations/LANG.po</source>
        <translation>  --lang ja|en        エンジン自身のテキスト（メニュー、ダイアログ、ボックス）を日本語か
                      英語にします（既定: ロケールから。headless では ja）。ゲームの翻訳
                      GAME_DIR/translations/LANG.po の選択にも使われます</translation>
    </message>
    <message>
        <source>  --translation FILE  play with the translation FILE.po (or .mo); none: untranslated</source>
        <translation>  --translation FILE  翻訳 FILE.po（または .mo）で遊びます。none: 翻訳なし</translation>
    </message>
    <message>
        <source>  --text-hook PORT    serve each completed message as UTF-8 over a WebSocket on
                      127.0.0.1:PORT (the last 20 to a client that connects later)</source>
        <translation>  --text-hook PORT    完了したメッセージを UTF-8 で 127.0.0.1:PORT の WebSocket に送ります
                      （あとから接続したクライアントには最新の20件）</translation>
    </message>
    <message>
        <source>  --text-clipboard    copy each completed message to the clipboard</source>
        <translation>  --text-clipboard    完了したメッセージをクリップボードにコピーします</translation>
    </message>
    <message>
        <source>  --self-voicing      read each message aloud from the start (the V key turns it on
                      and off at any time)</source>
        <translation>  --self-voicing      はじめから各メッセージを読み上げます（V キーでいつでも
                      オン・オフできます）</translation>
    </message>
    <message>
        <source>  --speech-rate WPM   the reading speed, 80-450 words a minute (default 175)</source>
        <translation>  --speech-rate WPM   読み上げの速さ、1分あたり 80～450 語（既定 175）</translation>
    </message>
    <message>
        <source>  --speech-start      read each message as it starts printing, not once it is complete</source>
        <translation>  --speech-start      メッセージを表示し終えてからでなく、表示が始まったときに読み上げます</translation>
    </message>
    <message>
        <source>  --gamepad-settings  choose what each gamepad button does (kept in
                      $XDG_CONFIG_HOME/tpx/gamepad.conf), then exit</source>
        <translation>  --gamepad-settings  ゲームパッドの各ボタンの働きを選んで終了します（設定は
                      $XDG_CONFIG_HOME/tpx/gamepad.conf に保存）</translation>
    </message>
    <message>
        <source>  --kill, /KILL       close the copy playing GAME_DIR, or without GAME_DIR every copy
                      of this user, and exit (says on standard error what it found)</source>
        <translation>  --kill, /KILL       GAME_DIR を遊んでいるコピーを、GAME_DIR がなければこのユーザーの
                      すべてのコピーを閉じて終了します（見つけたものを標準エラーに書きます）</translation>
    </message>
    <message>
        <source>  --version           print the version and exit</source>
        <translation>  --version           バージョンを表示して終了します</translation>
    </message>
    <message>
        <source>  --help              print this help and exit</source>
        <translation>  --help              このヘルプを表示して終了します</translation>
    </message>
    <message>
        <source>Exit status: 0 after a normal end, 1 after a fatal error, 2 for a bad command line.
Script functions, resource names and input codes: docs/functions.md.</source>
        <translation>終了コード: 正常終了で 0、致命的なエラーで 1、コマンドラインの誤りで 2。
スクリプト関数、リソース名、入力コード: docs/functions.md。</translation>
    </message>
</context>
</TS>
