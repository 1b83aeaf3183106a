// The UI text table: every key of the host interface with its text in the six
// languages, in the order English, Japanese, German, French, Spanish, Italian.
// Terms, forms of address and line-breaking rules per language are in
// docs/locale.md; keep new texts to them.
#include "locale/locale_table.h"

#include <iterator>

namespace {

// One row of constant source data: a key with its texts, not yet checked. InitLocaleTable passes
// each row to MakeLocaleTexts, which copies the texts, looks up how callers use the key and marks
// which texts fit that use. Table() owns the finished result as a constant for the whole run.
// FindLocaleTexts then leads from a key to its record, and CheckedLocaleText from the record to
// one text that may be formatted. Rows hold only views of string literals, so the array is a
// compile-time constant and is ready before any code runs, including other files' static
// initialisers.
struct LocaleEntry {
    // The name that lookups use, and also the name LocaleFormatOf compares, whole and byte for
    // byte, with its own short list of formatted keys. The two places must agree. If
    // "Options_Category_Gamepad" were renamed here alone, it would count as Plain, each of its six
    // texts would fail the check because of its "{}", and FormatLocalised would return
    // MissingString for the old name and the new one alike.
    std::string_view key;
    // A text's position is its language, so the order must be the same in every row. The compiler
    // refuses a seventh text but not a missing one: the places left over become empty views.
    // Adjacent literals are joined, so a comma lost after a row's English text would put English
    // and Japanese together in slot 0, German in slot 1, and so on, leaving slot 5 empty. In a
    // Plain row such shifted texts, and the empty one too, still pass MatchesLocaleFormat, so
    // nothing at run time would report it.
    std::array<std::string_view, kLanguageCount> texts;
};

// clang-format off
constexpr LocaleEntry kLocaleEntries[] = {
    // Option categories and their descriptions.
    {"Options_Category_System", {
        "SYSTEM",
        "システム",
        "SYSTEM",
        "SYSTÈME",
        "SISTEMA",
        "SISTEMA"}},
    {"Options_Desc_Category_System", {
        "Adjust system settings.",
        "システムの設定を調整します。",
        "Systemeinstellungen anpassen.",
        "Régler les paramètres système.",
        "Ajusta la configuración del sistema.",
        "Regola le impostazioni di sistema."}},
    {"Options_Category_Input", {
        "INPUT",
        "操作",
        "STEUERUNG",
        "COMMANDES",
        "CONTROLES",
        "COMANDI"}},
    {"Options_Desc_Category_Input", {
        "Adjust input settings.",
        "操作の設定を調整します。",
        "Steuerungseinstellungen anpassen.",
        "Régler les paramètres des commandes.",
        "Ajusta la configuración de los controles.",
        "Regola le impostazioni dei comandi."}},
    {"Options_Category_Audio", {
        "AUDIO",
        "サウンド",
        "AUDIO",
        "AUDIO",
        "AUDIO",
        "AUDIO"}},
    {"Options_Desc_Category_Audio", {
        "Adjust audio settings.",
        "サウンドの設定を調整します。",
        "Audioeinstellungen anpassen.",
        "Régler les paramètres audio.",
        "Ajusta la configuración de audio.",
        "Regola le impostazioni audio."}},
    {"Options_Category_Video", {
        "VIDEO",
        "グラフィック",
        "VIDEO",
        "VIDÉO",
        "VÍDEO",
        "VIDEO"}},
    {"Options_Desc_Category_Video", {
        "Adjust video settings.",
        "グラフィックの設定を調整します。",
        "Videoeinstellungen anpassen.",
        "Régler les paramètres vidéo.",
        "Ajusta la configuración de vídeo.",
        "Regola le impostazioni video."}},

    // Value labels.
    {"Options_Value_Max", {
        "MAX",
        "最大",
        "MAX",
        "MAX",
        "MÁX",
        "MAX"}},
    {"Options_Value_Custom", {
        "CUSTOM",
        "カスタム",
        "INDIVIDUELL",
        "PERSONNALISÉ",
        "PERSONALIZADO",
        "PERSONALIZZATO"}},
    {"Options_Value_AllScreens", {
        "ALL SCREENS",
        "すべてのディスプレイ",
        "ALLE BILDSCHIRME",
        "TOUS LES ÉCRANS",
        "TODAS LAS PANTALLAS",
        "TUTTI GLI SCHERMI"}},

    {"Options_Desc_OSNotSupported", {
        "This option is not supported by your operating system.",
        "お使いのOSはこのオプションに対応していません。",
        "Diese Option wird von deinem Betriebssystem nicht unterstützt.",
        "Cette option n’est pas prise en charge par votre système d’exploitation.",
        "Tu sistema operativo no admite esta opción.",
        "Questa opzione non è supportata dal tuo sistema operativo."}},

    // Input customisation.
    {"Options_Name_CustomizeInput", {
        "Customize Input",
        "操作のカスタマイズ",
        "Steuerung anpassen",
        "Personnaliser les commandes",
        "Personalizar controles",
        "Personalizza comandi"}},
    {"Options_Desc_CustomizeInput", {
        "Customize controls for each player.",
        "プレイヤーごとに操作をカスタマイズします。",
        "Steuerung für jeden Spieler anpassen.",
        "Personnaliser les commandes de chaque joueur.",
        "Personaliza los controles de cada jugador.",
        "Personalizza i comandi di ciascun giocatore."}},

    // Binding pages; the gamepad texts hold the player number.
    {"Options_Category_Keyboard", {
        "KEYBOARD",
        "キーボード",
        "TASTATUR",
        "CLAVIER",
        "TECLADO",
        "TASTIERA"}},
    {"Options_Desc_Category_Keyboard", {
        "Customize keyboard controls.",
        "キーボードの操作をカスタマイズします。",
        "Tastatursteuerung anpassen.",
        "Personnaliser les commandes du clavier.",
        "Personaliza los controles del teclado.",
        "Personalizza i comandi della tastiera."}},
    {"Options_Category_Gamepad", {
        "{}P GAMEPAD",
        "{}Pコントローラー",
        "CONTROLLER {}",
        "J{} MANETTE",
        "MANDO J{}",
        "CONTROLLER G{}"}},
    {"Options_Desc_Category_Gamepad", {
        "Customize {}P gamepad buttons.",
        "{}Pコントローラーのボタン配置をカスタマイズします。",
        "Controllertasten für Spieler {} anpassen.",
        "Personnaliser les boutons de la manette J{}.",
        "Personaliza los botones del mando J{}.",
        "Personalizza i pulsanti del controller G{}."}},

    // Binding descriptions.
    {"Options_Desc_BindKey", {
        "Change key assignment.",
        "キーの割り当てを変更します。",
        "Tastenbelegung ändern.",
        "Modifier l’attribution de la touche.",
        "Cambia la asignación de la tecla.",
        "Cambia l’assegnazione del tasto."}},
    {"Options_Desc_BindButton", {
        "Change assigned button.",
        "ボタンの割り当てを変更します。",
        "Zugewiesene Taste ändern.",
        "Modifier le bouton attribué.",
        "Cambia el botón asignado.",
        "Cambia il pulsante assegnato."}},
    {"Options_Desc_BindKeyListening", {
        "Press key to assign. Press Escape or wait to cancel.",
        "割り当てるキーを押してください。Escキーを押すか、しばらく待つとキャンセルします。",
        "Gewünschte Taste auf der Tastatur drücken. Zum Abbrechen Esc drücken oder warten.",
        "Appuyez sur la touche à attribuer. Appuyez sur Échap ou patientez pour annuler.",
        "Pulsa la tecla que quieras asignar. Pulsa Esc o espera para cancelar.",
        "Premi il tasto da assegnare. Premi Esc o attendi per annullare."}},
    {"Options_Desc_BindButtonListening", {
        "Press button to assign. Press Escape or wait to cancel.",
        "割り当てるボタンを押してください。Escキーを押すか、しばらく待つとキャンセルします。",
        "Gewünschte Taste am Controller drücken. Zum Abbrechen Esc drücken oder warten.",
        "Appuyez sur le bouton à attribuer. Appuyez sur Échap ou patientez pour annuler.",
        "Pulsa el botón que quieras asignar. Pulsa Esc o espera para cancelar.",
        "Premi il pulsante da assegnare. Premi Esc o attendi per annullare."}},

    // Gamepad button names (binding rows and values).
    {"Input_Button_LeftTrigger",    {"LEFT TRIGGER", "左トリガー", "LINKER TRIGGER", "GÂCHETTE GAUCHE", "GATILLO IZQUIERDO", "GRILLETTO SINISTRO"}},
    {"Input_Button_RightTrigger",   {"RIGHT TRIGGER", "右トリガー", "RECHTER TRIGGER", "GÂCHETTE DROITE", "GATILLO DERECHO", "GRILLETTO DESTRO"}},
    {"Input_Button_DPadUp",         {"D-PAD UP", "方向パッド上", "STEUERKREUZ OBEN", "PAVÉ DIRECTIONNEL : HAUT", "CRUCETA: ARRIBA", "CROCE DIREZIONALE: SU"}},
    {"Input_Button_DPadDown",       {"D-PAD DOWN", "方向パッド下", "STEUERKREUZ UNTEN", "PAVÉ DIRECTIONNEL : BAS", "CRUCETA: ABAJO", "CROCE DIREZIONALE: GIÙ"}},
    {"Input_Button_DPadLeft",       {"D-PAD LEFT", "方向パッド左", "STEUERKREUZ LINKS", "PAVÉ DIRECTIONNEL : GAUCHE", "CRUCETA: IZQUIERDA", "CROCE DIREZIONALE: SINISTRA"}},
    {"Input_Button_DPadRight",      {"D-PAD RIGHT", "方向パッド右", "STEUERKREUZ RECHTS", "PAVÉ DIRECTIONNEL : DROITE", "CRUCETA: DERECHA", "CROCE DIREZIONALE: DESTRA"}},
    {"Input_Button_White",          {"WHITE", "白ボタン", "WEISS", "BLANC", "BLANCO", "BIANCO"}},
    {"Input_Button_Black",          {"BLACK", "黒ボタン", "SCHWARZ", "NOIR", "NEGRO", "NERO"}},
    {"Input_Button_LeftStickClick", {"LEFT STICK CLICK", "左スティック押し込み", "LINKEN STICK DRÜCKEN", "CLIC STICK GAUCHE", "PULSAR STICK IZQUIERDO", "CLIC LEVETTA SINISTRA"}},
    {"Input_Button_RightStickClick", {"RIGHT STICK CLICK", "右スティック押し込み", "RECHTEN STICK DRÜCKEN", "CLIC STICK DROIT", "PULSAR STICK DERECHO", "CLIC LEVETTA DESTRA"}},
    {"Input_Button_LeftStickUp",    {"LEFT STICK UP", "左スティック上", "LINKER STICK OBEN", "STICK GAUCHE : HAUT", "STICK IZQUIERDO: ARRIBA", "LEVETTA SINISTRA: SU"}},
    {"Input_Button_LeftStickDown",  {"LEFT STICK DOWN", "左スティック下", "LINKER STICK UNTEN", "STICK GAUCHE : BAS", "STICK IZQUIERDO: ABAJO", "LEVETTA SINISTRA: GIÙ"}},
    {"Input_Button_LeftStickLeft",  {"LEFT STICK LEFT", "左スティック左", "LINKER STICK LINKS", "STICK GAUCHE : GAUCHE", "STICK IZQUIERDO: IZQUIERDA", "LEVETTA SINISTRA: SINISTRA"}},
    {"Input_Button_LeftStickRight", {"LEFT STICK RIGHT", "左スティック右", "LINKER STICK RECHTS", "STICK GAUCHE : DROITE", "STICK IZQUIERDO: DERECHA", "LEVETTA SINISTRA: DESTRA"}},
    {"Input_Button_RightStickUp",   {"RIGHT STICK UP", "右スティック上", "RECHTER STICK OBEN", "STICK DROIT : HAUT", "STICK DERECHO: ARRIBA", "LEVETTA DESTRA: SU"}},
    {"Input_Button_RightStickDown", {"RIGHT STICK DOWN", "右スティック下", "RECHTER STICK UNTEN", "STICK DROIT : BAS", "STICK DERECHO: ABAJO", "LEVETTA DESTRA: GIÙ"}},
    {"Input_Button_RightStickLeft", {"RIGHT STICK LEFT", "右スティック左", "RECHTER STICK LINKS", "STICK DROIT : GAUCHE", "STICK DERECHO: IZQUIERDA", "LEVETTA DESTRA: SINISTRA"}},
    {"Input_Button_RightStickRight", {"RIGHT STICK RIGHT", "右スティック右", "RECHTER STICK RECHTS", "STICK DROIT : DROITE", "STICK DERECHO: DERECHA", "LEVETTA DESTRA: DESTRA"}},
    {"Input_Button_PS_Cross",       {"CROSS", "×ボタン", "KREUZ", "CROIX", "CRUZ", "CROCE"}},
    {"Input_Button_PS_Circle",      {"CIRCLE", "〇ボタン", "KREIS", "ROND", "CÍRCULO", "CERCHIO"}},
    {"Input_Button_PS_Square",      {"SQUARE", "□ボタン", "QUADRAT", "CARRÉ", "CUADRADO", "QUADRATO"}},
    {"Input_Button_PS_Triangle",    {"TRIANGLE", "△ボタン", "DREIECK", "TRIANGLE", "TRIÁNGULO", "TRIANGOLO"}},

    // Keyboard key names (binding values).
    {"Input_Key_Return",     {"RETURN", "Enter", "EINGABE", "ENTRÉE", "INTRO", "INVIO"}},
    {"Input_Key_Escape",     {"ESCAPE", "Esc", "ESC", "ÉCHAP", "ESC", "ESC"}},
    {"Input_Key_Backspace",  {"BACKSPACE", "BackSpace", "RÜCKTASTE", "RETOUR ARRIÈRE", "RETROCESO", "BACKSPACE"}},
    {"Input_Key_Space",      {"SPACE", "スペース", "LEERTASTE", "ESPACE", "ESPACIO", "SPAZIO"}},
    {"Input_Key_Up",         {"UP", "上方向キー", "PFEIL OBEN", "FLÈCHE HAUT", "FLECHA ARRIBA", "FRECCIA SU"}},
    {"Input_Key_Down",       {"DOWN", "下方向キー", "PFEIL UNTEN", "FLÈCHE BAS", "FLECHA ABAJO", "FRECCIA GIÙ"}},
    {"Input_Key_Left",       {"LEFT", "左方向キー", "PFEIL LINKS", "FLÈCHE GAUCHE", "FLECHA IZQUIERDA", "FRECCIA SINISTRA"}},
    {"Input_Key_Right",      {"RIGHT", "右方向キー", "PFEIL RECHTS", "FLÈCHE DROITE", "FLECHA DERECHA", "FRECCIA DESTRA"}},
    {"Input_Key_LeftCtrl",   {"LEFT CTRL", "左Ctrl", "STRG LINKS", "CTRL GAUCHE", "CTRL IZQUIERDO", "CTRL SINISTRO"}},
    {"Input_Key_RightCtrl",  {"RIGHT CTRL", "右Ctrl", "STRG RECHTS", "CTRL DROITE", "CTRL DERECHO", "CTRL DESTRO"}},
    {"Input_Key_LeftShift",  {"LEFT SHIFT", "左Shift", "UMSCHALT LINKS", "MAJ GAUCHE", "MAYÚS IZQUIERDO", "MAIUSC SINISTRO"}},
    {"Input_Key_RightShift", {"RIGHT SHIFT", "右Shift", "UMSCHALT RECHTS", "MAJ DROITE", "MAYÚS DERECHO", "MAIUSC DESTRO"}},
    {"Input_Key_LeftAlt",    {"LEFT ALT", "左Alt", "ALT LINKS", "ALT GAUCHE", "ALT IZQUIERDO", "ALT SINISTRO"}},
    {"Input_Key_RightAlt",   {"RIGHT ALT", "右Alt", "ALT RECHTS", "ALT DROITE", "ALT DERECHO", "ALT DESTRO"}},

    // Sound test.
    {"Options_Name_SoundTest", {
        "Sound Test",
        "サウンドテスト",
        "Soundtest",
        "Test sonore",
        "Prueba de sonido",
        "Test audio"}},
    {"Options_Desc_SoundTest", {
        "Listen to the in-game music.",
        "ゲーム中の音楽を聴くことができます。",
        "Musik aus dem Spiel anhören.",
        "Écouter les musiques du jeu.",
        "Escucha la música del juego.",
        "Ascolta la musica del gioco."}},
    {"Options_Desc_SoundTest_Track", {
        "Select a track to play it.",
        "再生する曲を選んでください。",
        "Titel zum Abspielen wählen.",
        "Choisissez une piste pour l’écouter.",
        "Elige una pista para reproducirla.",
        "Scegli un brano da riprodurre."}},
    {"Options_Value_Playing", {
        "Playing",
        "再生中",
        "Läuft",
        "En lecture",
        "Reproduciendo",
        "In riproduzione"}},

    // Unavailable options.
    {"Options_Desc_NotAvailable", {
        "This option is not available during gameplay.",
        "ゲーム中はこのオプションを利用できません。",
        "Diese Option ist während des Spiels nicht verfügbar.",
        "Cette option n’est pas disponible en cours de partie.",
        "Esta opción no está disponible durante la partida.",
        "Questa opzione non è disponibile durante la partita."}},
    {"Options_Desc_NotAvailableFullscreen", {
        "This option is not available in fullscreen mode.",
        "フルスクリーンモードではこのオプションを利用できません。",
        "Diese Option ist im Vollbildmodus nicht verfügbar.",
        "Cette option n’est pas disponible en mode plein écran.",
        "Esta opción no está disponible en el modo de pantalla completa.",
        "Questa opzione non è disponibile in modalità schermo intero."}},
    {"Options_Desc_NotAvailableWindowed", {
        "This option is not available in windowed mode.",
        "ウィンドウモードではこのオプションを利用できません。",
        "Diese Option ist im Fenstermodus nicht verfügbar.",
        "Cette option n’est pas disponible en mode fenêtré.",
        "Esta opción no está disponible en el modo ventana.",
        "Questa opzione non è disponibile in modalità finestra."}},
    {"Options_Desc_NotAvailableHardware", {
        "This option is not available with your current hardware configuration.",
        "現在のハードウェア構成ではこのオプションを利用できません。",
        "Diese Option ist mit deiner aktuellen Hardwarekonfiguration nicht verfügbar.",
        "Cette option n’est pas disponible avec votre configuration matérielle actuelle.",
        "Esta opción no está disponible con tu configuración de hardware actual.",
        "Questa opzione non è disponibile con la tua configurazione hardware attuale."}},

    {"Options_Message_Restart", {
        "The game will now restart.",
        "ゲームを再起動します。",
        "Das Spiel wird jetzt neu gestartet.",
        "Le jeu va maintenant redémarrer.",
        "El juego se reiniciará ahora.",
        "Il gioco verrà riavviato."}},

    // Pause overlay: lower case like the English menu.
    {"Pause_Menu_Continue", {"resume", "つづける", "fortsetzen", "reprendre", "continuar", "riprendi"}},
    {"Pause_Menu_Restart",  {"restart", "やりなおす", "neu starten", "recommencer", "reiniciar", "ricomincia"}},
    {"Pause_Menu_Options",  {"options", "オプション", "optionen", "options", "opciones", "opzioni"}},
    {"Pause_Menu_Quit",     {"quit", "やめる", "beenden", "quitter", "salir", "esci"}},

    // Achievements.
    {"Achievements_Name",   {"achievements", "実績", "erfolge", "succès", "logros", "obiettivi"}},
    {"Achievements_Unlock", {
        "Achievement Unlocked!",
        "実績解除！",
        "Erfolg freigeschaltet!",
        "Succès débloqué !",
        "¡Logro desbloqueado!",
        "Obiettivo sbloccato!"}},

    // Installer wizard.
    {"Installer_Header_Browse", {
        "Browse...",
        "参照...",
        "Durchsuchen...",
        "Parcourir...",
        "Examinar...",
        "Sfoglia..."}},
    {"Installer_Page_SelectLanguage", {
        "Please select a language.",
        "言語を選択してください。",
        "Bitte wähle eine Sprache.",
        "Veuillez choisir une langue.",
        "Elige un idioma.",
        "Scegli una lingua."}},
    {"Installer_Page_Introduction", {
        "Welcome to Tarnwick!\n"
        "\n"
        "You'll need an Xbox copy of\n"
        "Corvane in order to\n"
        "proceed with the installation.",
        "Tarnwickへようこそ！\n"
        "\n"
        "インストールを進めるには、\n"
        "Xbox版『コルヴェイン』が\n"
        "必要です。",
        "Willkommen bei Tarnwick!\n"
        "\n"
        "Für die Installation benötigst\n"
        "du eine Xbox-Version\n"
        "von Corvane.",
        "Bienvenue dans Tarnwick !\n"
        "\n"
        "Pour poursuivre l’installation,\n"
        "vous aurez besoin d’une copie\n"
        "Xbox de Corvane.",
        "¡Te damos la bienvenida a Tarnwick!\n"
        "\n"
        "Para continuar con la instalación,\n"
        "necesitas una copia de Corvane\n"
        "para Xbox.",
        "Ti diamo il benvenuto in Tarnwick!\n"
        "\n"
        "Per procedere con l’installazione\n"
        "ti serve una copia Xbox\n"
        "di Corvane."}},
    {"Installer_Page_SelectGame", {
        "Add the source for the game.",
        "ゲームのインストール元を追加してください。",
        "Füge die Quelle des Spiels hinzu.",
        "Ajoutez la source du jeu.",
        "Añade el origen del juego.",
        "Aggiungi la sorgente del gioco."}},
    {"Installer_Page_NoFileSelected", {
        "Drag & Drop or Select an ISO or default.xbe",
        "ISOまたはdefault.xbeを\n"
        "ドラッグ＆ドロップするか、選択してください",
        "ISO oder default.xbe hierher ziehen oder auswählen",
        "Glissez-déposez ou choisissez une ISO ou default.xbe",
        "Arrastra y suelta o elige una ISO o default.xbe",
        "Trascina qui o scegli un file ISO o default.xbe"}},
    {"Installer_Page_CheckSpace", {
        "The content will be installed to the program's folder.\n\n",
        "コンテンツはプログラムのフォルダーにインストールされます。\n\n",
        "Die Inhalte werden im Ordner des Programms installiert.\n\n",
        "Le contenu sera installé dans le dossier du programme.\n\n",
        "El contenido se instalará en la carpeta del programa.\n\n",
        "Il contenuto verrà installato nella cartella del programma.\n\n"}},
    {"Installer_Step_RequiredSpace", {
        "Required space: %.2f GiB",
        "必要な空き容量：%.2f GiB",
        "Benötigter Speicherplatz:\n%.2f GiB",
        "Espace requis :\n%.2f Gio",
        "Espacio necesario: %.2f GiB",
        "Spazio richiesto: %.2f GiB"}},
    {"Installer_Step_AvailableSpace", {
        "Available space: %.2f GiB",
        "使用可能な空き容量：%.2f GiB",
        "Verfügbarer Speicherplatz:\n%.2f GiB",
        "Espace disponible :\n%.2f Gio",
        "Espacio disponible: %.2f GiB",
        "Spazio disponibile: %.2f GiB"}},
    {"Installer_Page_Installing", {
        "Installing...",
        "インストール中...",
        "Installation läuft...",
        "Installation en cours...",
        "Instalando...",
        "Installazione in corso..."}},
    // The list of contributors follows directly: every text ends with a blank.
    {"Installer_Credits_Message", {
        "Credits: ",
        "クレジット： ",
        "Mitwirkende: ",
        "Crédits : ",
        "Créditos: ",
        "Crediti: "}},
    {"Installer_Page_Compiling", {
        "Compiling shaders...",
        "シェーダーをコンパイル中...",
        "Shader werden kompiliert...",
        "Compilation des shaders...",
        "Compilando shaders...",
        "Compilazione degli shader..."}},
    {"Installer_Page_InstallSucceeded", {
        "Installation complete!\n"
        "This project is brought to you by:",
        "インストールが完了しました！\n"
        "このプロジェクトをお届けするメンバー：",
        "Installation abgeschlossen!\n"
        "Dieses Projekt wird dir präsentiert von:",
        "Installation terminée !\n"
        "Ce projet vous est proposé par :",
        "¡Instalación completada!\n"
        "Este proyecto te llega gracias a:",
        "Installazione completata!\n"
        "Questo progetto ti è offerto da:"}},
    {"Installer_Page_InstallFailed", {
        "Installation failed.\n"
        "\n"
        "An unknown error occurred.",
        "インストールに失敗しました。\n"
        "\n"
        "不明なエラーが発生しました。",
        "Installation fehlgeschlagen.\n"
        "\n"
        "Ein unbekannter Fehler ist aufgetreten.",
        "L’installation a échoué.\n"
        "\n"
        "Une erreur inconnue s’est produite.",
        "La instalación ha fallado.\n"
        "\n"
        "Se ha producido un error desconocido.",
        "Installazione non riuscita.\n"
        "\n"
        "Si è verificato un errore sconosciuto."}},
    {"Installer_Step_Game",       {"Game", "ゲーム", "Spiel", "Jeu", "Juego", "Gioco"}},
    {"Installer_Button_Next",     {"Next", "次へ", "Weiter", "Suivant", "Siguiente", "Avanti"}},
    {"Installer_Button_Retry",    {"Retry", "再試行", "Wiederholen", "Réessayer", "Reintentar", "Riprova"}},
    {"Installer_Button_Back",     {"Back", "戻る", "Zurück", "Retour", "Atrás", "Indietro"}},
    {"Installer_Button_Quit",     {"Quit", "終了", "Beenden", "Quitter", "Salir", "Esci"}},
    {"Installer_Button_PlayGame", {"Play Game", "ゲームを始める", "Spiel starten", "Jouer", "Jugar", "Gioca"}},
    {"Installer_Message_InvalidFileSelected", {
        "The selected source is not a valid Corvane Xbox ISO\n"
        "or extracted game folder.",
        "選択したインストール元は、『コルヴェイン』の\n"
        "有効なXbox版ISOでも、展開済みの\n"
        "ゲームフォルダーでもありません。",
        "Die ausgewählte Quelle ist keine gültige Xbox-ISO von Corvane\n"
        "und kein entpackter Spielordner.",
        "La source sélectionnée n’est pas une ISO Xbox valide de Corvane\n"
        "ni un dossier de jeu extrait.",
        "El origen seleccionado no es una ISO de Xbox válida de Corvane\n"
        "ni una carpeta del juego extraída.",
        "La sorgente selezionata non è un file ISO Xbox di Corvane valido\n"
        "né una cartella di gioco estratta."}},

    // Title-screen and save messages (message window).
    {"Title_Message_Quit", {
        "Are you sure you want to quit the game?",
        "ゲームを終了しますか？",
        "Möchtest du das Spiel wirklich beenden?",
        "Voulez-vous vraiment quitter le jeu ?",
        "¿Seguro que quieres\n"
        "salir del juego?",
        "Vuoi davvero uscire dal gioco?"}},
    {"Title_Message_CreateSave", {
        "There is no Game Data on your PC.\n"
        "CORVANE™\n"
        "supports an autosave feature.\n"
        "Do you want to create Game Data?",
        "PCにゲームデータがありません。\n"
        "『コルヴェイン』は\n"
        "オートセーブに対応しています。\n"
        "ゲームデータを作成しますか？",
        "Auf deinem PC sind keine Spieldaten vorhanden.\n"
        "CORVANE™\n"
        "unterstützt automatisches Speichern.\n"
        "Möchtest du Spieldaten erstellen?",
        "Aucune donnée de jeu n’a été trouvée sur votre PC.\n"
        "CORVANE™\n"
        "prend en charge la sauvegarde automatique.\n"
        "Voulez-vous créer des données de jeu ?",
        "No hay datos de juego en tu PC.\n"
        "CORVANE™\n"
        "admite el guardado automático.\n"
        "¿Quieres crear datos de juego?",
        "Non ci sono dati di gioco sul tuo PC.\n"
        "CORVANE™\n"
        "supporta il salvataggio automatico.\n"
        "Vuoi creare i dati di gioco?"}},
    {"Title_Message_CreateSaveFailed", {
        "Start the game without creating\n"
        "Game Data.\n"
        "Progress of the game will not be saved.",
        "ゲームデータを作成せずに\n"
        "ゲームを開始します。\n"
        "ゲームの進行状況は保存されません。",
        "Das Spiel wird ohne Spieldaten\n"
        "gestartet.\n"
        "Dein Fortschritt wird nicht gespeichert.",
        "Le jeu va démarrer sans créer\n"
        "de données de jeu.\n"
        "Votre progression ne sera pas sauvegardée.",
        "El juego comenzará sin crear\n"
        "datos de juego.\n"
        "No se guardará tu progreso.",
        "Il gioco verrà avviato senza creare\n"
        "i dati di gioco.\n"
        "I progressi non verranno salvati."}},
    {"Title_Message_SaveDamaged", {
        "The Game Data is damaged\n"
        "and cannot be used.\n"
        "Press A button to continue.",
        "ゲームデータが壊れているため\n"
        "使用できません。\n"
        "Aボタンを押して続けてください。",
        "Die Spieldaten sind beschädigt\n"
        "und können nicht verwendet werden.\n"
        "Drücke die A-Taste, um fortzufahren.",
        "Les données de jeu sont endommagées\n"
        "et ne peuvent pas être utilisées.\n"
        "Appuyez sur le bouton A pour continuer.",
        "Los datos de juego están dañados\n"
        "y no se pueden usar.\n"
        "Pulsa el botón A para continuar.",
        "I dati di gioco sono danneggiati\n"
        "e non possono essere utilizzati.\n"
        "Premi il pulsante A per continuare."}},
    {"Title_Message_SaveDamagedNoA", {
        "The Game Data is damaged\n"
        "and cannot be used.",
        "ゲームデータが壊れているため\n"
        "使用できません。",
        "Die Spieldaten sind beschädigt\n"
        "und können nicht verwendet werden.",
        "Les données de jeu sont endommagées\n"
        "et ne peuvent pas être utilisées.",
        "Los datos de juego están dañados\n"
        "y no se pueden usar.",
        "I dati di gioco sono danneggiati\n"
        "e non possono essere utilizzati."}},
    {"Title_Message_SaveFailed", {
        "Save failed.",
        "セーブに失敗しました。",
        "Speichern fehlgeschlagen.",
        "La sauvegarde a échoué.",
        "Error al guardar.",
        "Salvataggio non riuscito."}},
    {"Title_Message_OverwriteSave", {
        "Do you wish to overwrite the Game Data?\n"
        "Caution! This will overwrite any\n"
        "previous Game Data present.",
        "ゲームデータを上書きしますか？\n"
        "※以前のゲームデータは\n"
        "すべて上書きされます。",
        "Möchtest du die Spieldaten überschreiben?\n"
        "Achtung! Dabei werden alle\n"
        "vorhandenen Spieldaten überschrieben.",
        "Voulez-vous écraser les données de jeu ?\n"
        "Attention ! Toutes les données de jeu\n"
        "existantes seront écrasées.",
        "¿Quieres sobrescribir los datos de juego?\n"
        "¡Atención! Se sobrescribirán todos\n"
        "los datos de juego existentes.",
        "Vuoi sovrascrivere i dati di gioco?\n"
        "Attenzione! Tutti i dati di gioco\n"
        "esistenti verranno sovrascritti."}},
    {"Legacy_Options_Message_OverwriteSave", {
        "Do you want to load Game Data?\n"
        "Caution! This will overwrite any\n"
        "previous Game Data present.",
        "ゲームデータをロードしますか？\n"
        "※現在のゲームデータは\n"
        "すべて上書きされます。",
        "Möchtest du Spieldaten laden?\n"
        "Achtung! Dabei werden alle\n"
        "vorhandenen Spieldaten überschrieben.",
        "Voulez-vous charger des données de jeu ?\n"
        "Attention ! Toutes les données de jeu\n"
        "existantes seront écrasées.",
        "¿Quieres cargar datos de juego?\n"
        "¡Atención! Se sobrescribirán todos\n"
        "los datos de juego existentes.",
        "Vuoi caricare i dati di gioco?\n"
        "Attenzione! Tutti i dati di gioco\n"
        "esistenti verranno sovrascritti."}},
    {"Legacy_Options_Message_LoadSaveOK", {
        "Load successful.",
        "ロードが完了しました。",
        "Laden erfolgreich.",
        "Chargement réussi.",
        "Carga completada.",
        "Caricamento completato."}},
    {"Title_Message_LoadSave", {
        "Do you want to load Game Data?",
        "ゲームデータをロードしますか？",
        "Möchtest du Spieldaten laden?",
        "Voulez-vous charger des données de jeu ?",
        "¿Quieres cargar datos de juego?",
        "Vuoi caricare i dati di gioco?"}},
    {"Title_Message_ContinueWithoutSave", {
        "Continue without saving ?",
        "セーブせずに続けますか？",
        "Ohne Speichern fortfahren?",
        "Continuer sans sauvegarder ?",
        "¿Continuar sin guardar?",
        "Continuare senza salvare?"}},

    // Pause messages (message window).
    {"Pause_Message_Restart", {
        "Are you sure you want to restart the\n"
        "stage? Your progress in the current\n"
        "stage will be lost if you restart.",
        "ステージをやりなおしますか？\n"
        "やりなおすと、現在のステージの\n"
        "進行状況は失われます。",
        "Möchtest du das Level wirklich neu\n"
        "starten? Dein Fortschritt im\n"
        "aktuellen Level geht dabei verloren.",
        "Voulez-vous vraiment recommencer le\n"
        "niveau ? Votre progression dans le\n"
        "niveau actuel sera perdue.",
        "¿Seguro que quieres reiniciar la fase?\n"
        "Si lo haces, perderás el progreso\n"
        "de la fase actual.",
        "Vuoi davvero ricominciare il livello?\n"
        "Se ricominci, i progressi nel livello\n"
        "attuale andranno persi."}},
    {"Pause_Message_Quit", {
        "Are you sure you want to quit the game?\n"
        "Your progress in the current stage\n"
        "will be lost if you quit.",
        "ゲームをやめますか？\n"
        "やめると、現在のステージの\n"
        "進行状況は失われます。",
        "Möchtest du das Spiel wirklich beenden?\n"
        "Dein Fortschritt im aktuellen Level\n"
        "geht dabei verloren.",
        "Voulez-vous vraiment quitter la partie ?\n"
        "Votre progression dans le niveau\n"
        "actuel sera perdue.",
        "¿Seguro que quieres salir del juego?\n"
        "Si lo haces, perderás el progreso\n"
        "de la fase actual.",
        "Vuoi davvero uscire dal gioco?\n"
        "Se esci, i progressi nel livello\n"
        "attuale andranno persi."}},

    // The game's unlock announcements (shown in place of the game's own
    // messages; the keys are listed in locale/unlock_message_keys.h).
    // Weapon names are proper names: kept as they are in the Latin-script
    // languages, in katakana in Japanese.
    {"Unlock_Message_Caldris", {
        "CALDRIS STORY unlocked!",
        "カルドリスストーリーが解放されました！",
        "CALDRIS-STORY freigeschaltet!",
        "HISTOIRE DE CALDRIS débloquée !",
        "¡HISTORIA DE CALDRIS desbloqueada!",
        "STORIA DI CALDRIS sbloccata!"}},
    {"Unlock_Message_ExpertMode", {
        "EXPERT MODE unlocked!",
        "エキスパートモードが解放されました！",
        "EXPERTENMODUS freigeschaltet!",
        "MODE EXPERT débloqué !",
        "¡MODO EXPERTO desbloqueado!",
        "MODALITÀ ESPERTO sbloccata!"}},
    {"Unlock_Message_FlareLauncherLv1", {
        "You unlocked \"Flare Launcher\".",
        "「フレアランチャー」が使えるようになりました。",
        "Du hast »Flare Launcher« freigeschaltet.",
        "Vous avez débloqué « Flare Launcher ».",
        "Has desbloqueado «Flare Launcher».",
        "Hai sbloccato «Flare Launcher»."}},
    {"Unlock_Message_FlareLauncherLv2", {
        "\"Flare Launcher\" is now Level 2.",
        "「フレアランチャー」がレベル2になりました。",
        "»Flare Launcher« ist jetzt auf Stufe 2.",
        "« Flare Launcher » est maintenant au niveau 2.",
        "«Flare Launcher» ha subido al nivel 2.",
        "«Flare Launcher» è ora al livello 2."}},
    {"Unlock_Message_IonBlasterLv1", {
        "You unlocked \"Ion Blaster\".",
        "「イオンブラスター」が使えるようになりました。",
        "Du hast »Ion Blaster« freigeschaltet.",
        "Vous avez débloqué « Ion Blaster ».",
        "Has desbloqueado «Ion Blaster».",
        "Hai sbloccato «Ion Blaster»."}},
    {"Unlock_Message_IonBlasterLv2", {
        "\"Ion Blaster\" is now Level 2.",
        "「イオンブラスター」がレベル2になりました。",
        "»Ion Blaster« ist jetzt auf Stufe 2.",
        "« Ion Blaster » est maintenant au niveau 2.",
        "«Ion Blaster» ha subido al nivel 2.",
        "«Ion Blaster» è ora al livello 2."}},
    {"Unlock_Message_StormCannonLv1", {
        "You unlocked \"Storm Cannon\".",
        "「ストームキャノン」が使えるようになりました。",
        "Du hast »Storm Cannon« freigeschaltet.",
        "Vous avez débloqué « Storm Cannon ».",
        "Has desbloqueado «Storm Cannon».",
        "Hai sbloccato «Storm Cannon»."}},
    {"Unlock_Message_StormCannonLv2", {
        "\"Storm Cannon\" is now Level 2.",
        "「ストームキャノン」がレベル2になりました。",
        "»Storm Cannon« ist jetzt auf Stufe 2.",
        "« Storm Cannon » est maintenant au niveau 2.",
        "«Storm Cannon» ha subido al nivel 2.",
        "«Storm Cannon» è ora al livello 2."}},
    {"Unlock_Message_PimbelGunLv1", {
        "You unlocked \"Pimbel Gun\".",
        "「ピンベルガン」が使えるようになりました。",
        "Du hast »Pimbel Gun« freigeschaltet.",
        "Vous avez débloqué « Pimbel Gun ».",
        "Has desbloqueado «Pimbel Gun».",
        "Hai sbloccato «Pimbel Gun»."}},
    {"Unlock_Message_PimbelGunLv2", {
        "\"Pimbel Gun\" is now Level 2.",
        "「ピンベルガン」がレベル2になりました。",
        "»Pimbel Gun« ist jetzt auf Stufe 2.",
        "« Pimbel Gun » est maintenant au niveau 2.",
        "«Pimbel Gun» ha subido al nivel 2.",
        "«Pimbel Gun» è ora al livello 2."}},
    {"Unlock_Message_VoltLancerLv1", {
        "You unlocked \"Volt Lancer\".",
        "「ボルトランサー」が使えるようになりました。",
        "Du hast »Volt Lancer« freigeschaltet.",
        "Vous avez débloqué « Volt Lancer ».",
        "Has desbloqueado «Volt Lancer».",
        "Hai sbloccato «Volt Lancer»."}},
    {"Unlock_Message_VoltLancerLv2", {
        "\"Volt Lancer\" is now Level 2.",
        "「ボルトランサー」がレベル2になりました。",
        "»Volt Lancer« ist jetzt auf Stufe 2.",
        "« Volt Lancer » est maintenant au niveau 2.",
        "«Volt Lancer» ha subido al nivel 2.",
        "«Volt Lancer» è ora al livello 2."}},
    {"Unlock_Message_CorvaneRifle", {
        "You unlocked \"Corvane Rifle\".",
        "「コルヴェインライフル」が使えるようになりました。",
        "Du hast »Corvane Rifle« freigeschaltet.",
        "Vous avez débloqué « Corvane Rifle ».",
        "Has desbloqueado «Corvane Rifle».",
        "Hai sbloccato «Corvane Rifle»."}},

    {"Title_Message_UpdateAvailable", {
        "An update is available!\n"
        "\n"
        "Would you like to visit the\n"
        "releases page to download it?",
        "アップデートがあります！\n"
        "\n"
        "リリースページを開いて\n"
        "ダウンロードしますか？",
        "Ein Update ist verfügbar!\n"
        "\n"
        "Möchtest du die Release-Seite\n"
        "besuchen, um es herunterzuladen?",
        "Une mise à jour est disponible !\n"
        "\n"
        "Voulez-vous ouvrir la page des\n"
        "versions pour la télécharger ?",
        "¡Hay una actualización disponible!\n"
        "\n"
        "¿Quieres visitar la página de\n"
        "versiones para descargarla?",
        "È disponibile un aggiornamento!\n"
        "\n"
        "Vuoi visitare la pagina delle\n"
        "versioni per scaricarlo?"}},

    // Start-up error boxes and the installation check.
    {"Video_BackendError", {
        "Unable to create a D3D12 (Windows) or Vulkan backend.\n"
        "\n"
        "Please make sure that:\n"
        "\n"
        "- Your system meets the minimum requirements.\n"
        "- Your GPU drivers are up to date.\n"
        "- Your operating system is on the latest version available.",
        "D3D12（Windows）またはVulkanのバックエンドを作成できませんでした。\n"
        "\n"
        "以下を確認してください：\n"
        "\n"
        "・お使いのシステムが最低動作環境を満たしていること。\n"
        "・GPUドライバーが最新であること。\n"
        "・OSが最新のバージョンであること。",
        "Es konnte kein D3D12- (Windows) oder Vulkan-Backend erstellt werden.\n"
        "\n"
        "Bitte stelle sicher, dass:\n"
        "\n"
        "- dein System die Mindestanforderungen erfüllt.\n"
        "- deine GPU-Treiber auf dem neuesten Stand sind.\n"
        "- dein Betriebssystem auf dem neuesten Stand ist.",
        "Impossible de créer un moteur de rendu D3D12 (Windows) ou Vulkan.\n"
        "\n"
        "Veuillez vérifier les points suivants :\n"
        "\n"
        "- Votre système dispose de la configuration minimale requise.\n"
        "- Les pilotes de votre GPU sont à jour.\n"
        "- Votre système d’exploitation est à jour.",
        "No se ha podido crear un motor de renderizado D3D12 (Windows) o Vulkan.\n"
        "\n"
        "Asegúrate de que:\n"
        "\n"
        "- Tu sistema cumple los requisitos mínimos.\n"
        "- Los controladores de tu GPU están actualizados.\n"
        "- Tu sistema operativo está actualizado a la última versión disponible.",
        "Impossibile creare un backend D3D12 (Windows) o Vulkan.\n"
        "\n"
        "Assicurati che:\n"
        "\n"
        "- Il tuo sistema soddisfi i requisiti minimi.\n"
        "- I driver della GPU siano aggiornati.\n"
        "- Il sistema operativo sia aggiornato all’ultima versione disponibile."}},
    {"System_MemoryAllocationFailed", {
        "Failed to allocate game memory.\n"
        "\n"
        "Please make sure that:\n"
        "\n"
        "- You meet the minimum system requirements (8 GB).\n"
        "- Your page file is configured with at least 4-8 GB of virtual memory.",
        "ゲーム用のメモリーを確保できませんでした。\n"
        "\n"
        "以下を確認してください：\n"
        "\n"
        "・最低動作環境（メモリー8 GB）を満たしていること。\n"
        "・ページファイルに4～8 GB以上の仮想メモリーが設定されていること。",
        "Der Spielspeicher konnte nicht reserviert werden.\n"
        "\n"
        "Bitte stelle sicher, dass:\n"
        "\n"
        "- dein System die Mindestanforderungen (8 GB) erfüllt.\n"
        "- deine Auslagerungsdatei mit mindestens 4-8 GB virtuellem Speicher eingerichtet ist.",
        "Impossible d’allouer la mémoire du jeu.\n"
        "\n"
        "Veuillez vérifier les points suivants :\n"
        "\n"
        "- Votre système dispose de la configuration minimale requise (8 Go).\n"
        "- Votre fichier d’échange est configuré avec au moins 4 à 8 Go de mémoire virtuelle.",
        "No se ha podido asignar la memoria del juego.\n"
        "\n"
        "Asegúrate de que:\n"
        "\n"
        "- Cumples los requisitos mínimos del sistema (8 GB).\n"
        "- El archivo de paginación tiene configurados al menos 4-8 GB de memoria virtual.",
        "Impossibile allocare la memoria del gioco.\n"
        "\n"
        "Assicurati che:\n"
        "\n"
        "- Il tuo sistema soddisfi i requisiti minimi (8 GB).\n"
        "- Il file di paging sia configurato con almeno 4-8 GB di memoria virtuale."}},
    {"System_AlreadyRunning", {
        "Tarnwick is already running.\n"
        "\n"
        "Please close it and try again.",
        "Tarnwickはすでに起動しています。\n"
        "\n"
        "終了してから、もう一度お試しください。",
        "Tarnwick läuft bereits.\n"
        "\n"
        "Bitte beende es und versuche es erneut.",
        "Tarnwick est déjà en cours d’exécution.\n"
        "\n"
        "Veuillez le fermer et réessayer.",
        "Tarnwick ya se está ejecutando.\n"
        "\n"
        "Ciérralo e inténtalo de nuevo.",
        "Tarnwick è già in esecuzione.\n"
        "\n"
        "Chiudilo e riprova."}},
    // Both check texts are printf formats given the error message: no other
    // conversion may appear in either.
    {"IntegrityCheck_Success", {
        "Installation check has finished.\n"
        "\n"
        "All files seem to be correct.\n"
        "\n"
        "The game will now close. Remove the launch argument to play the game.",
        "インストールの確認が完了しました。\n"
        "\n"
        "すべてのファイルは正常なようです。\n"
        "\n"
        "ゲームを終了します。ゲームをプレイするには、起動引数を削除してください。",
        "Die Installationsprüfung ist abgeschlossen.\n"
        "\n"
        "Alle Dateien scheinen korrekt zu sein.\n"
        "\n"
        "Das Spiel wird jetzt beendet. Entferne das Startargument, um das Spiel zu spielen.",
        "La vérification de l’installation est terminée.\n"
        "\n"
        "Tous les fichiers semblent corrects.\n"
        "\n"
        "Le jeu va maintenant se fermer. Retirez l’argument de lancement pour jouer.",
        "La comprobación de la instalación ha finalizado.\n"
        "\n"
        "Todos los archivos parecen correctos.\n"
        "\n"
        "El juego se cerrará ahora. Quita el argumento de inicio para jugar.",
        "La verifica dell’installazione è terminata.\n"
        "\n"
        "Tutti i file sembrano corretti.\n"
        "\n"
        "Il gioco verrà chiuso. Rimuovi l’argomento di avvio per giocare."}},
    {"IntegrityCheck_Failed", {
        "Installation check has failed.\n"
        "\n"
        "Error: %s\n"
        "\n"
        "The game will now close. Try reinstalling the game by using the --install launch argument.",
        "インストールの確認に失敗しました。\n"
        "\n"
        "エラー：%s\n"
        "\n"
        "ゲームを終了します。起動引数 --install を使用して、ゲームを再インストールしてください。",
        "Die Installationsprüfung ist fehlgeschlagen.\n"
        "\n"
        "Fehler: %s\n"
        "\n"
        "Das Spiel wird jetzt beendet. Installiere das Spiel mit dem Startargument --install neu.",
        "La vérification de l’installation a échoué.\n"
        "\n"
        "Erreur : %s\n"
        "\n"
        "Le jeu va maintenant se fermer. Essayez de réinstaller le jeu avec l’argument de lancement --install.",
        "La comprobación de la instalación ha fallado.\n"
        "\n"
        "Error: %s\n"
        "\n"
        "El juego se cerrará ahora. Prueba a reinstalar el juego con el argumento de inicio --install.",
        "La verifica dell’installazione non è riuscita.\n"
        "\n"
        "Errore: %s\n"
        "\n"
        "Il gioco verrà chiuso. Prova a reinstallare il gioco usando l’argomento di avvio --install."}},

    // Common labels. The lower-case ones are button-guide words, lower case
    // in every Latin-script language like the English.
    {"Common_On",      {"ON", "オン", "EIN", "OUI", "SÍ", "SÌ"}},
    {"Common_Off",     {"OFF", "オフ", "AUS", "NON", "NO", "NO"}},
    {"Common_Yes",     {"Yes", "はい", "Ja", "Oui", "Sí", "Sì"}},
    {"Common_No",      {"No", "いいえ", "Nein", "Non", "No", "No"}},
    {"Common_Ok",      {"OK", "OK", "OK", "OK", "OK", "OK"}},
    {"Common_Select",  {"select", "決定", "wählen", "choisir", "elegir", "scegli"}},
    {"Common_Back",    {"back", "戻る", "zurück", "retour", "atrás", "indietro"}},
    {"Common_Quit",    {"quit", "やめる", "beenden", "quitter", "salir", "esci"}},
    {"Common_Cancel",  {"cancel", "キャンセル", "abbrechen", "annuler", "cancelar", "annulla"}},
    {"Common_Reset",   {"reset", "リセット", "zurücksetzen", "rétablir", "restablecer", "ripristina"}},
    {"Common_Exit",    {"exit", "閉じる", "verlassen", "sortir", "salir", "esci"}},
    {"Common_Switch",  {"switch", "切り替え", "wechseln", "changer", "cambiar", "cambia"}},
    {"Common_File",    {"File", "ファイル", "Datei", "Fichier", "Archivo", "File"}},
    {"Common_Install", {"Install", "インストール", "Installieren", "Installer", "Instalar", "Installa"}},
};
// clang-format on

// Builds the table in the order of kLocaleEntries. A repeated key would keep
// its first texts; the tests make sure there is none.
LocaleTable InitLocaleTable() {
    // Filled as a local and handed out only when complete. No pointer into it exists while it is
    // still growing, so it does not matter here whether adding a record moves the earlier ones.
    LocaleTable table;
    // The number of rows is known at compile time, so room for all of them is asked for once,
    // before the first insertion, instead of growing the table step by step. It is an upper bound:
    // a repeated key would simply leave its place unused. The count follows the array by itself,
    // so adding a row needs no change here.
    table.reserve(std::size(kLocaleEntries));
    // The record is an argument of try_emplace, so it is built in full, with its string copies and
    // checks, before the table looks for the key. For a repeated key that work is thrown away and
    // the first record stays untouched, whereas assigning through an index would let the last row
    // win. The return value is ignored, so a duplicate leaves no trace at run time.
    for (const LocaleEntry& entry : kLocaleEntries)
        table.try_emplace(entry.key, MakeLocaleTexts(entry.key, entry.texts));
    // Returned by value straight into the static object in Table(). Only from then on are
    // addresses of records and texts given out, which is why callers may keep them although the
    // table was first built as a local here.
    return table;
}

// Built on first use, which is during static initialisation (below), so
// every lookup finds it complete; it never changes afterwards, so its texts
// keep their addresses until the process ends.
const LocaleTable& Table() noexcept {
    // The language guarantees that a local static is initialised exactly once: threads that arrive
    // during the build wait for it, and later calls only pass a check. The build must never come
    // back here, since re-entering the initialisation is undefined behaviour. That holds because
    // MakeLocaleTexts takes the format from LocaleFormatOf, which searches its own constant array
    // and not this table. Nothing called from InitLocaleTable may use FindLocaleTexts or
    // FormatLocalised. The function is noexcept, so running out of memory during the build ends
    // the program instead of throwing into a lookup.
    static const LocaleTable table = InitLocaleTable();
    // Each call returns a reference to the same object. Being const, it offers callers no way to
    // add, replace or erase a record, and this is what lets several threads read it without a lock
    // once it has been built.
    return table;
}

// The comma expression calls Table() for its effect alone, drops the reference and stores true,
// and nothing reads the flag; the attribute keeps the compiler from warning about that. Its
// purpose is timing: the string copies and checks are done at start-up rather than inside
// whichever lookup comes first. Correctness does not depend on it. If a static initialiser in
// another file looks up a key earlier, that call builds the table, and this line then finds it
// ready. The build in turn needs only constexpr arrays, so the order in which files are
// initialised does not matter.
[[maybe_unused]] const bool gLocaleTableBuilt = (Table(), true);

} // namespace

// Turns one row into the record that lookups return: owned copies of the texts, the key's format,
// and one bit per text that fits it. Take "Options_Category_Gamepad", whose format is FmtInteger.
// All six texts hold one "{}", so bits 0 to 5 are set and formatChecked is 0x3F. Had the German
// text been just "CONTROLLER", bit 2 would stay clear and the value would be 0x3B. A text that
// does not fit is no error here: nothing is thrown or reported, and the consequence comes later,
// in CheckedLocaleText.
LocaleTexts MakeLocaleTexts(std::string_view key, const std::array<std::string_view, kLanguageCount>& texts) {
    // No line here clears formatChecked, and the loop only adds bits to it, so it has to start at
    // zero through the type's own member initialiser. A bit left set by chance would let an unfit
    // text through to the formatters.
    LocaleTexts record;
    // Must come before the loop, which checks each text against this value. The format belongs to
    // the key, not to a language, so one value serves all the texts. A key that LocaleFormatOf
    // does not list becomes Plain, and Plain allows no "%", "{" or "}" at all. A new key with a
    // placeholder therefore has to be added to that list as well. Otherwise none of its texts gets
    // its bit, and the FormatLocalised functions refuse the key because its format is not the one
    // they ask for.
    record.format = LocaleFormatOf(key);
    // The index has three roles that must stay in step: the position in the row, the position in
    // the record and the number of the bit. CheckedLocaleText relies on this when it uses a single
    // slot number for both the bit and the text.
    for (size_t i = 0; i < kLanguageCount; ++i) {
        // The text is copied even if it fails the check below, so the record stays complete and
        // only the bit tells whether the text may be formatted. Code that reads this array
        // directly gets no such protection. An owned string is needed for another reason too:
        // FormatLocalised hands c_str() to snprintf, which needs a terminating zero, and a view
        // passed in by a caller does not promise one.
        record.texts[i] = std::string(texts[i]);
        // The check runs once per text here, so formatting later costs only a bit test. In
        // "Required space: %.2f GiB" the placeholder is found at byte 16; bytes 16 to 19 are
        // skipped and the rest holds no special character, so the text passes. A second "%.2f"
        // would fail it, and so would "%%", since any percent sign outside the placeholder is
        // refused. The cast keeps only bits 0 to 7: six languages fit, but the bit of a ninth
        // would be lost and its text would count as unfit.
        if (MatchesLocaleFormat(texts[i], record.format)) record.formatChecked |= uint8_t(1u << i);
    }
    // The record leaves by value and owns its strings, so it does not depend on the views passed
    // in. The caller may let the source of the texts go as soon as this returns.
    return record;
}

// Gives read access to all records at once, for code that has to walk over the keys rather than
// ask for one. The reference is to the one shared table and not to a copy, so it costs nothing to
// call repeatedly. The texts seen this way are raw: whoever wants to format one has to go through
// CheckedLocaleText or look at formatChecked.
const LocaleTable& GetLocaleTable() noexcept {
    // This is the same object that FindLocaleTexts searches, so a record met while walking the
    // table and the one found by its key have the same address.
    return Table();
}

// Returns the whole record of a key, not a text: neither the language nor the format check has
// been applied yet. An unknown key gives null, which callers must test before they read the
// record. FormattableText does so, then compares the format with the kind of value its caller
// supplies, and only then picks a text. So asking for "Installer_Step_RequiredSpace" with an int
// finds a record, but its format is PrintfDouble and not FmtInteger, and the result is
// MissingString. The record belongs to the table and must not be freed.
const LocaleTexts* FindLocaleTexts(std::string_view key) noexcept {
    // Bound as a reference. A copy would duplicate every text on each lookup, and the pointer
    // returned below would point into a local that is gone by the time the caller uses it. It also
    // makes sure that find and end are asked of the same object, without which comparing their
    // iterators would mean nothing.
    const LocaleTable& table = Table();
    // A search with find never adds anything, so asking for an unknown key leaves the table as it
    // was. This matters because other threads may be reading it at the same moment.
    auto it = table.find(key);
    // The end position must not be dereferenced, so it is turned into null before the record is
    // touched. In the other case the address is that of the record inside the table, not of a
    // temporary. It stays valid after the iterator is gone, because no record is added or removed
    // once the table is built.
    return it == table.end() ? nullptr : &it->second;
}

// Picks the text that may be handed to a formatter, trying the wanted language first and then
// English. With formatChecked at 0x3B, where only the German text failed, French (bit 3) gets its
// own text and German (bit 2) gets the English one. The result points into the record passed in,
// so that record has to outlive it. This holds for records from the table, but not for a temporary
// straight from MakeLocaleTexts. The function does not look at the format itself: that it matches
// the caller's argument is for FormattableText to decide beforehand.
const std::string* CheckedLocaleText(const LocaleTexts& texts, ELanguage language) noexcept {
    // The slot is used below as a shift count and as an array index, neither of which is
    // range-checked, so it has to be less than kLanguageCount. Taking it once keeps the tested bit
    // and the returned text together.
    const size_t slot = LocaleTextSlot(language);
    // The formatters lean on this bit without testing again. FormatLocalised for integers searches
    // for "{}" and does not handle the case of not finding it. With the text "CONTROLLER" and the
    // number 2, the position would be npos: the whole text would be appended, then "2", then the
    // text from index 1 on, because npos + 2 wraps around to 1, which gives
    // "CONTROLLER2ONTROLLER". In the printf versions a wrong conversion would read an argument
    // that is missing or of another type, which is undefined behaviour.
    if (texts.formatChecked & (1u << slot)) return &texts.texts[slot];
    // Bit 0 stands for English because English is the first text of every row; changing the order
    // of the languages would change the fallback too. The English text has to have passed as well
    // and gets no special treatment. When English was the wanted language and failed, this repeats
    // the same test and falls through to null.
    if (texts.formatChecked & 1u) return &texts.texts[0];
    // Reached when both the wanted text and the English one failed. No third language is tried:
    // with formatChecked at 0x3A, where English and German failed, a request for German ends here
    // although the Japanese text passed. Null is an ordinary result that callers have to handle.
    // The FormatLocalised functions answer it with MissingString, the same as for an unknown key
    // or a key of another format, so their callers cannot tell these cases apart.
    return nullptr;
}
