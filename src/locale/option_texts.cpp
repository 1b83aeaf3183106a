// The option-text tables. They are defined in the order they are built (one
// pass during static initialisation, destroyed in reverse at exit); the stick
// tables of players 2 to 4 are copies of the player-1 table and follow it.
// Within a table the languages are listed English, Japanese, German, French,
// Spanish, Italian, and a value table's values in ascending order.
//
// Wording: the glossary and form rules of docs/locale.md (option terms are
// listed there too), with these rules of the option texts themselves: names
// and labels never end with a full stop, every description is a sentence that
// does; French and Italian apostrophes are ASCII here; value labels are in
// capitals in the Latin-script languages; French writes "IPS" for "FPS".
#include "locale/option_texts.h"

// Every table is built ahead of every ordinary static initialiser, so the
// setting definitions (built by the configuration's initialiser, which takes
// the tables' addresses) always find them complete, whatever order the
// program's objects are linked in. The tables are therefore also destroyed
// after the definitions. The main unit's start-up (101 to 103, see
// docs/startup.md) comes earlier; the tables need nothing of it.
#define TW_OPTION_TEXT_TABLE __attribute__((init_priority(104)))

namespace {

// These short names are the outer keys of the tables below. They are compile-time constants, so
// they hold their values before any dynamic initialiser runs, including those of priority 104 that
// build the tables. The anonymous namespace keeps such short names from colliding with others at
// link time.
constexpr ELanguage En = ELanguage::English;
// Ja stands for the ELanguage value 2 and serves only as a language key. EVoiceLanguage::Japanese
// is 0 and is a value key inside VoiceLanguageValueTexts. Both are scoped enumerations, so
// swapping one for the other fails to compile instead of selecting the wrong record.
constexpr ELanguage Ja = ELanguage::Japanese;
constexpr ELanguage De = ELanguage::German;
constexpr ELanguage Fr = ELanguage::French;
constexpr ELanguage Es = ELanguage::Spanish;
// A further language needs more than a constant here. kLanguageCount follows kAllLanguages by
// itself, but the maps below are filled by hand, and a map that lacks a language still compiles.
// The new language needs an entry in each table with per-language texts, and a label of its own in
// LanguageValueTexts.
constexpr ELanguage It = ELanguage::Italian;

// One language's entry of ControllerIconsValueTexts: the automatic value's
// label and description, then the three controllers, whose labels are the
// same in every language and which have no description.
std::unordered_map<EControllerIcons, OptionTextRecord> ControllerIconsEntry(const char* automatic,
                                                                            const char* description) {
    // The map is built anew on each call and returned by value, and both arguments are copied into
    // std::string, so the pointers need to be valid only during the call. They must not be null,
    // because std::string cannot be built from a null pointer. For Japanese the call gives 自動 with
    // its sentence for Auto, then XBOX, PS2 and GAMECUBE, each with an empty but present
    // description. A new EControllerIcons value is added once here and thereby appears in all six
    // languages.
    return {
        {EControllerIcons::Auto, {automatic, description}},
        {EControllerIcons::Xbox, {"XBOX", ""}},
        {EControllerIcons::PlayStation2, {"PS2", ""}},
        {EControllerIcons::Gamecube, {"GAMECUBE", ""}},
    };
}

} // namespace

// Each entry pairs a language with a tuple: element 0 is the name, element 1 the description. The
// literals are plain narrow strings, so this source must stay saved as UTF-8, and lengths count
// bytes: 言語 is two characters but six bytes. The listing order is for readers only, as an
// unordered map does not keep it. Should a language be entered twice, just one of the two records
// survives, without a compile error. The map is const, so it has no operator[]; a lookup uses
// find, or at, which throws when the language is absent.
TW_OPTION_TEXT_TABLE const OptionTextMap LanguageOptionTexts = {
    {En, {"Language", "Change the language used for text."}}, {Ja, {"言語", "テキストの表示言語を変更します。"}},
    {De, {"Sprache", "Sprache der Texte ändern."}},           {Fr, {"Langue", "Modifier la langue des textes."}},
    {Es, {"Idioma", "Cambia el idioma de los textos."}},      {It, {"Lingua", "Cambia la lingua dei testi."}},
};

// Each language named in its own script; English alone, so every interface
// language shows these labels.
TW_OPTION_TEXT_TABLE const EnumValueTextMap<ELanguage> LanguageValueTexts = {
    {En,
     {
         {ELanguage::English, {"ENGLISH", ""}},
         {ELanguage::Japanese, {"日本語", ""}},
         {ELanguage::German, {"DEUTSCH", ""}},
         {ELanguage::French, {"FRANÇAIS", ""}},
         {ELanguage::Spanish, {"ESPAÑOL", ""}},
         {ELanguage::Italian, {"ITALIANO", ""}},
     }},
};

// English (1) is entered before Japanese (0).
TW_OPTION_TEXT_TABLE const EnumValueTextMap<EVoiceLanguage> VoiceLanguageValueTexts = {
    {En, {{EVoiceLanguage::English, {"ENGLISH", ""}}, {EVoiceLanguage::Japanese, {"JAPANESE", ""}}}},
    {Ja, {{EVoiceLanguage::English, {"英語", ""}}, {EVoiceLanguage::Japanese, {"日本語", ""}}}},
    {De, {{EVoiceLanguage::English, {"ENGLISCH", ""}}, {EVoiceLanguage::Japanese, {"JAPANISCH", ""}}}},
    {Fr, {{EVoiceLanguage::English, {"ANGLAIS", ""}}, {EVoiceLanguage::Japanese, {"JAPONAIS", ""}}}},
    {Es, {{EVoiceLanguage::English, {"INGLÉS", ""}}, {EVoiceLanguage::Japanese, {"JAPONÉS", ""}}}},
    {It, {{EVoiceLanguage::English, {"INGLESE", ""}}, {EVoiceLanguage::Japanese, {"GIAPPONESE", ""}}}},
};

// Japanese names the hint markers, the objects in the stages that give the
// hints, rather than hints in general.
TW_OPTION_TEXT_TABLE const OptionTextMap HintsOptionTexts = {
    {En, {"Hints", "Show hints during gameplay."}},
    {Ja, {"ヒントマーカー", "ゲーム中にヒントマーカーのメッセージを表示します。"}},
    {De, {"Hinweise", "Hinweise während des Spiels anzeigen."}},
    {Fr, {"Astuces", "Afficher des astuces en cours de partie."}},
    {Es, {"Pistas", "Muestra pistas durante la partida."}},
    {It, {"Suggerimenti", "Mostra suggerimenti durante la partita."}},
};

// Adjacent string literals are joined with nothing between them, so the blank at the end of a
// first piece is part of the text: without it English would read "notificationsdisabled". The
// second sentence must stay in every language, because it tells the player that the switch affects
// the notice and not the unlocking itself.
TW_OPTION_TEXT_TABLE const OptionTextMap AchievementNotificationsOptionTexts = {
    {En,
     {"Achievement Notifications",
      "Show notifications for unlocking achievements. Achievements will still be rewarded with notifications "
      "disabled."}},
    {Ja, {"実績解除の通知", "実績を解除したときに通知を表示します。通知をオフにしても実績は解除されます。"}},
    {De,
     {"Erfolgsbenachrichtigungen",
      "Benachrichtigungen beim Freischalten von Erfolgen anzeigen. Erfolge werden auch bei deaktivierten "
      "Benachrichtigungen freigeschaltet."}},
    {Fr,
     {"Notifications de succès",
      "Afficher une notification au déblocage d'un succès. Les succès sont obtenus même lorsque les notifications "
      "sont désactivées."}},
    {Es,
     {"Notificaciones de logros",
      "Muestra notificaciones al desbloquear logros. Los logros se seguirán obteniendo con las notificaciones "
      "desactivadas."}},
    {It,
     {"Notifiche obiettivi",
      "Mostra le notifiche allo sblocco degli obiettivi. Gli obiettivi verranno sbloccati anche con le notifiche "
      "disattivate."}},
};

// The Japanese pieces are split between two sentences and carry no trailing blank, since Japanese
// puts none after its full stop; the pieces in the other languages need theirs. The situations
// listed are examples and the texts say so, so another prompt of the same kind needs no change
// here. The last sentence states what switching the option off does, and must be revised in six
// languages if that behaviour changes.
TW_OPTION_TEXT_TABLE const OptionTextMap ConfirmationPromptOptionTexts = {
    {En,
     {"Confirmation Prompts",
      "Shows confirmation prompts when loading a save file, exiting to the menu, restarting, and in other similar "
      "situations. Disabling this option replicates the behavior of the GameCube version."}},
    {Ja,
     {"確認メッセージ",
      "セーブデータをロードするとき、メニューに戻るとき、やりなおすときなどに確認メッセージを表示します。"
      "オフにするとゲームキューブ版と同じ動作になります。"}},
    {De,
     {"Bestätigungsabfragen",
      "Bestätigungsabfragen beim Laden eines Spielstands, beim Verlassen ins Menü, beim Neustarten und in "
      "ähnlichen Situationen anzeigen. Ohne diese Option verhält sich das Spiel wie die GameCube-Version."}},
    {Fr,
     {"Messages de confirmation",
      "Afficher des messages de confirmation lorsque vous chargez une sauvegarde, revenez au menu ou recommencez, "
      "ainsi que dans d'autres situations similaires. Désactiver cette option reproduit le comportement de la "
      "version GameCube."}},
    {Es,
     {"Mensajes de confirmación",
      "Muestra mensajes de confirmación al cargar un guardado, al salir al menú, al reiniciar y en otras "
      "situaciones similares. Desactivar esta opción reproduce el comportamiento de la versión de GameCube."}},
    {It,
     {"Messaggi di conferma",
      "Mostra messaggi di conferma quando carichi un salvataggio, esci al menu, ricominci e in altre situazioni "
      "simili. Disattivare questa opzione riproduce il comportamento della versione GameCube."}},
};

// This table names the setting, and ControllerIconsValueTexts names its values. A complete row
// therefore takes two lookups with the same language: in German, "Controller-Symbole" from here
// and "AUTO" from there when the value is Auto. The word for the icons is shared with the
// description of the automatic value, so a change of term belongs in both tables.
TW_OPTION_TEXT_TABLE const OptionTextMap ControllerIconsOptionTexts = {
    {En, {"Controller Icons", "Change the icons to match your controller."}},
    {Ja, {"コントローラーのアイコン", "お使いのコントローラーに合わせてアイコンを変更します。"}},
    {De, {"Controller-Symbole", "Symbole an deinen Controller anpassen."}},
    {Fr, {"Icônes de la manette", "Modifier les icônes pour qu'elles correspondent à votre manette."}},
    {Es, {"Iconos del mando", "Cambia los iconos para que coincidan con tu mando."}},
    {It, {"Icone del controller", "Cambia le icone in base al tuo controller."}},
};

// The automatic value has the same label as in GraphicsAPIValueTexts and
// AspectRatioValueTexts.
TW_OPTION_TEXT_TABLE const EnumValueTextMap<EControllerIcons> ControllerIconsValueTexts = {
    {En, ControllerIconsEntry("AUTO", "The game will determine which icons to use based on the current input device.")},
    {Ja, ControllerIconsEntry("自動", "現在の入力デバイスに合わせて、使用するアイコンをゲームが自動で選びます。")},
    {De, ControllerIconsEntry("AUTO", "Das Spiel wählt die Symbole passend zum aktuellen Eingabegerät.")},
    {Fr,
     ControllerIconsEntry("AUTO", "Le jeu choisit les icônes à utiliser en fonction du périphérique d'entrée actuel.")},
    {Es, ControllerIconsEntry("AUTO", "El juego decidirá qué iconos usar según el dispositivo de entrada actual.")},
    {It, ControllerIconsEntry("AUTO", "Il gioco sceglierà quali icone usare in base al dispositivo di input attuale.")},
};

// The camera and vibration rows are listed one per port, so their names begin
// with the port: "1P" (English, Italian; Japanese without a blank), "1SP"
// (German), "J1" (French, Spanish). Spanish descriptions end with the player.
TW_OPTION_TEXT_TABLE const OptionTextMap HorizontalCamera1POptionTexts = {
    {En, {"1P Horizontal Camera", "Change how the camera moves left and right."}},
    {Ja, {"1Pカメラの左右操作", "カメラの左右の動き方を変更します。"}},
    {De, {"1SP Horizontale Kamera", "Horizontale Bewegung der Kamera ändern."}},
    {Fr, {"J1 Caméra horizontale", "Modifier le déplacement de la caméra vers la gauche et la droite."}},
    {Es, {"J1 Cámara horizontal", "Cambia el movimiento horizontal de la cámara del Jugador 1."}},
    {It, {"1P Telecamera orizzontale", "Cambia il movimento della telecamera verso sinistra e destra."}},
};

// This table is written out instead of copied from port 1, because the port number is inside the
// texts: a copy would show "1P Horizontal Camera" for the second port. Apart from Spanish, the
// descriptions are the same for all four ports, so rewording one of them means editing four
// tables.
TW_OPTION_TEXT_TABLE const OptionTextMap HorizontalCamera2POptionTexts = {
    {En, {"2P Horizontal Camera", "Change how the camera moves left and right."}},
    {Ja, {"2Pカメラの左右操作", "カメラの左右の動き方を変更します。"}},
    {De, {"2SP Horizontale Kamera", "Horizontale Bewegung der Kamera ändern."}},
    {Fr, {"J2 Caméra horizontale", "Modifier le déplacement de la caméra vers la gauche et la droite."}},
    {Es, {"J2 Cámara horizontal", "Cambia el movimiento horizontal de la cámara del Jugador 2."}},
    {It, {"2P Telecamera orizzontale", "Cambia il movimento della telecamera verso sinistra e destra."}},
};

// Seven digits distinguish one port's table from the next: one in each of the six names and one in
// the Spanish description. For port 3 these are 3P, 3P, 3SP, J3, J3 with "Jugador 3", and 3P. The
// Spanish record is the one to check twice when a table is duplicated for editing.
TW_OPTION_TEXT_TABLE const OptionTextMap HorizontalCamera3POptionTexts = {
    {En, {"3P Horizontal Camera", "Change how the camera moves left and right."}},
    {Ja, {"3Pカメラの左右操作", "カメラの左右の動き方を変更します。"}},
    {De, {"3SP Horizontale Kamera", "Horizontale Bewegung der Kamera ändern."}},
    {Fr, {"J3 Caméra horizontale", "Modifier le déplacement de la caméra vers la gauche et la droite."}},
    {Es, {"J3 Cámara horizontal", "Cambia el movimiento horizontal de la cámara del Jugador 3."}},
    {It, {"3P Telecamera orizzontale", "Cambia il movimento della telecamera verso sinistra e destra."}},
};

// The choices for this port are labelled by CameraRotationModeValueTexts, which can serve all
// ports because its labels carry no number. Its values have empty descriptions, so the sentence
// here is the only explanation of the choice that these tables offer.
TW_OPTION_TEXT_TABLE const OptionTextMap HorizontalCamera4POptionTexts = {
    {En, {"4P Horizontal Camera", "Change how the camera moves left and right."}},
    {Ja, {"4Pカメラの左右操作", "カメラの左右の動き方を変更します。"}},
    {De, {"4SP Horizontale Kamera", "Horizontale Bewegung der Kamera ändern."}},
    {Fr, {"J4 Caméra horizontale", "Modifier le déplacement de la caméra vers la gauche et la droite."}},
    {Es, {"J4 Cámara horizontal", "Cambia el movimiento horizontal de la cámara del Jugador 4."}},
    {It, {"4P Telecamera orizzontale", "Cambia il movimento della telecamera verso sinistra e destra."}},
};

// Shared by the four HorizontalCamera settings. Japanese labels are katakana.
TW_OPTION_TEXT_TABLE const EnumValueTextMap<ECameraRotationMode> CameraRotationModeValueTexts = {
    {En, {{ECameraRotationMode::Normal, {"NORMAL", ""}}, {ECameraRotationMode::Reverse, {"REVERSE", ""}}}},
    {Ja, {{ECameraRotationMode::Normal, {"ノーマル", ""}}, {ECameraRotationMode::Reverse, {"リバース", ""}}}},
    {De, {{ECameraRotationMode::Normal, {"NORMAL", ""}}, {ECameraRotationMode::Reverse, {"UMGEKEHRT", ""}}}},
    {Fr, {{ECameraRotationMode::Normal, {"NORMALE", ""}}, {ECameraRotationMode::Reverse, {"INVERSÉE", ""}}}},
    {Es, {{ECameraRotationMode::Normal, {"NORMAL", ""}}, {ECameraRotationMode::Reverse, {"INVERTIDA", ""}}}},
    {It, {{ECameraRotationMode::Normal, {"NORMALE", ""}}, {ECameraRotationMode::Reverse, {"INVERTITA", ""}}}},
};

// The description names the action of switching and not a state, so it reads correctly whether
// vibration is on or off. Value tables in this source exist only for enumerations, so the labels
// for on and off are not found next to this one.
TW_OPTION_TEXT_TABLE const OptionTextMap Vibration1POptionTexts = {
    {En, {"1P Vibration", "Toggle controller vibration."}},
    {Ja, {"1P振動", "コントローラーの振動のオン・オフを切り替えます。"}},
    {De, {"1SP Vibration", "Vibration des Controllers ein- oder ausschalten."}},
    {Fr, {"J1 Vibrations", "Activer ou désactiver les vibrations de la manette."}},
    {Es, {"J1 Vibración", "Activa o desactiva la vibración del mando del Jugador 1."}},
    {It, {"1P Vibrazione", "Attiva o disattiva la vibrazione del controller."}},
};

// As with the camera, copying port 1 would carry its number along, in the six names and once more
// in the Spanish description. The stick tables can be copied only because their texts hold no
// number.
TW_OPTION_TEXT_TABLE const OptionTextMap Vibration2POptionTexts = {
    {En, {"2P Vibration", "Toggle controller vibration."}},
    {Ja, {"2P振動", "コントローラーの振動のオン・オフを切り替えます。"}},
    {De, {"2SP Vibration", "Vibration des Controllers ein- oder ausschalten."}},
    {Fr, {"J2 Vibrations", "Activer ou désactiver les vibrations de la manette."}},
    {Es, {"J2 Vibración", "Activa o desactiva la vibración del mando del Jugador 2."}},
    {It, {"2P Vibrazione", "Attiva o disattiva la vibrazione del controller."}},
};

// The port number is ordinary text inside the literals, with no tie to the variable's name. A
// table for port 3 that still says "2P" compiles and runs, and shows up only as two rows with the
// same name on the screen.
TW_OPTION_TEXT_TABLE const OptionTextMap Vibration3POptionTexts = {
    {En, {"3P Vibration", "Toggle controller vibration."}},
    {Ja, {"3P振動", "コントローラーの振動のオン・オフを切り替えます。"}},
    {De, {"3SP Vibration", "Vibration des Controllers ein- oder ausschalten."}},
    {Fr, {"J3 Vibrations", "Activer ou désactiver les vibrations de la manette."}},
    {Es, {"J3 Vibración", "Activa o desactiva la vibración del mando del Jugador 3."}},
    {It, {"3P Vibrazione", "Attiva o disattiva la vibrazione del controller."}},
};

// The camera and vibration settings together take eight such tables, which is 48 records. A new
// wording for "vibration" in one language touches four of them, and the number prefix has to
// survive in each: 1SP to 4SP in German, J1 to J4 in French and Spanish.
TW_OPTION_TEXT_TABLE const OptionTextMap Vibration4POptionTexts = {
    {En, {"4P Vibration", "Toggle controller vibration."}},
    {Ja, {"4P振動", "コントローラーの振動のオン・オフを切り替えます。"}},
    {De, {"4SP Vibration", "Vibration des Controllers ein- oder ausschalten."}},
    {Fr, {"J4 Vibrations", "Activer ou désactiver les vibrations de la manette."}},
    {Es, {"J4 Vibración", "Activa o desactiva la vibración del mando del Jugador 4."}},
    {It, {"4P Vibrazione", "Attiva o disattiva la vibrazione del controller."}},
};

// The texts promise controller input only and say nothing of keyboard or mouse. The condition is
// the same as in MuteOnFocusLostOptionTexts, and the two share their terms: 非アクティブ in Japanese,
// "nicht im Fokus" in German, and names ending in "en arrière-plan", "en segundo plano" and "in
// background" in French, Spanish and Italian. Rename the condition in both places, or the two
// settings will seem to speak of different states.
TW_OPTION_TEXT_TABLE const OptionTextMap AllowBackgroundInputOptionTexts = {
    {En, {"Allow Background Input", "Allow controller input while the game window is unfocused."}},
    {Ja, {"バックグラウンド入力", "ゲームのウィンドウが非アクティブのときもコントローラーの入力を受け付けます。"}},
    {De, {"Eingabe im Hintergrund", "Controller-Eingaben zulassen, während das Spielfenster nicht im Fokus ist."}},
    {Fr,
     {"Commandes en arrière-plan",
      "Autoriser les commandes de la manette lorsque la fenêtre du jeu n'est pas active."}},
    {Es, {"Controles en segundo plano", "Permite usar el mando aunque la ventana del juego no esté activa."}},
    {It, {"Input in background", "Consenti l'input del controller quando la finestra del gioco non è attiva."}},
};

// The stick settings are shown on one controller port's page at a time, so
// their names carry no player number: ports 2 to 4 copy port 1.
TW_OPTION_TEXT_TABLE const OptionTextMap StickDeadzone1POptionTexts = {
    {En, {"Stick Deadzone", "Adjust analog deadzone."}},
    {Ja, {"スティックのデッドゾーン", "アナログスティックのデッドゾーンを調整します。"}},
    {De, {"Stick-Totzone", "Totzone des Analogsticks anpassen."}},
    {Fr, {"Zone morte du stick", "Régler la zone morte du stick analogique."}},
    {Es, {"Zona muerta del stick", "Ajusta la zona muerta del stick analógico."}},
    {It, {"Zona morta levetta", "Regola la zona morta della levetta analogica."}},
};
// This is a deep copy made at start-up: the new map owns its six records and their strings. Tables
// of equal priority in one source are built in the order of their definitions, so this line must
// stay below StickDeadzone1POptionTexts. Above it, the copy would read a map whose constructor had
// not yet run, which is undefined behaviour and gives no compile error.
TW_OPTION_TEXT_TABLE const OptionTextMap StickDeadzone2POptionTexts = StickDeadzone1POptionTexts;
// The copy is taken from port 1 and not from port 2, so each port depends on a single source
// table, and the lines for ports 2 to 4 may change places among themselves. Being a separate
// object, the table has its own address for a setting definition to point to.
TW_OPTION_TEXT_TABLE const OptionTextMap StickDeadzone3POptionTexts = StickDeadzone1POptionTexts;
// A correction to the port 1 texts reaches this port at the next build with no edit here. The
// reverse is not possible: the table is const, so a port that needs its own wording needs a full
// initialiser in place of the copy.
TW_OPTION_TEXT_TABLE const OptionTextMap StickDeadzone4POptionTexts = StickDeadzone1POptionTexts;

// Whatever is written here is also shown for ports 2 to 4, which are copied from it. A prefix such
// as "1P" added to a name would therefore turn up on the other three ports as well. The nouns
// match those of the deadzone table, "stick" in most Latin-script languages and "levetta" in
// Italian, and should change together with it.
TW_OPTION_TEXT_TABLE const OptionTextMap StickSensitivity1POptionTexts = {
    {En, {"Stick Sensitivity", "Adjust analog sensitivity."}},
    {Ja, {"スティックの感度", "アナログスティックの感度を調整します。"}},
    {De, {"Stick-Empfindlichkeit", "Empfindlichkeit des Analogsticks anpassen."}},
    {Fr, {"Sensibilité du stick", "Régler la sensibilité du stick analogique."}},
    {Es, {"Sensibilidad del stick", "Ajusta la sensibilidad del stick analógico."}},
    {It, {"Sensibilità levetta", "Regola la sensibilità della levetta analogica."}},
};
// The shared priority 104 does not put this copy after its source; only its position in the source
// does. It has to remain below StickSensitivity1POptionTexts, just as the deadzone copies have to
// follow theirs.
TW_OPTION_TEXT_TABLE const OptionTextMap StickSensitivity2POptionTexts = StickSensitivity1POptionTexts;
// Changing a copy into a reference would give several ports the same address, so code that tells
// settings apart by their table's address could no longer do so. As it stands, the four ports hold
// 24 records in four independent maps.
TW_OPTION_TEXT_TABLE const OptionTextMap StickSensitivity3POptionTexts = StickSensitivity1POptionTexts;
// At exit the copies are destroyed before the port 1 table, as they were built after it. Neither
// direction would matter for the strings, since no map refers to another's storage once the copy
// is made.
TW_OPTION_TEXT_TABLE const OptionTextMap StickSensitivity4POptionTexts = StickSensitivity1POptionTexts;

// The five volumes share one description per language; Japanese names them
// with the usual short labels (BGM, SE, voice, event scenes).
TW_OPTION_TEXT_TABLE const OptionTextMap MasterVolumeOptionTexts = {
    {En, {"Master Volume", "Adjust the overall volume."}},
    {Ja, {"マスターボリューム", "全体の音量を調整します。"}},
    {De, {"Gesamtlautstärke", "Lautstärke des gesamten Spiels anpassen."}},
    {Fr, {"Volume général", "Régler le volume général."}},
    {Es, {"Volumen general", "Ajusta el volumen general."}},
    {It, {"Volume generale", "Regola il volume generale."}},
};

// The Japanese label BGM recurs in the texts of MusicAttenuationOptionTexts and
// IdleVantorPowersMusicOptionTexts. A player connects those settings with this volume by that
// word, so a new term has to be carried into all three tables.
TW_OPTION_TEXT_TABLE const OptionTextMap MusicVolumeOptionTexts = {
    {En, {"Music Volume", "Adjust the volume for music."}},
    {Ja, {"BGM", "BGMの音量を調整します。"}},
    {De, {"Musiklautstärke", "Lautstärke der Musik anpassen."}},
    {Fr, {"Volume de la musique", "Régler le volume de la musique."}},
    {Es, {"Volumen de la música", "Ajusta el volumen de la música."}},
    {It, {"Volume musica", "Regola il volume della musica."}},
};

// The name is shorter than the description in the Latin-script languages: "effects" in the name
// becomes "sound effects" in the sentence. That sentence keeps the setting from being taken for
// one about visual effects such as bloom, so the longer term should stay.
TW_OPTION_TEXT_TABLE const OptionTextMap EffectsVolumeOptionTexts = {
    {En, {"Effects Volume", "Adjust the volume for sound effects."}},
    {Ja, {"SE", "SEの音量を調整します。"}},
    {De, {"Effektlautstärke", "Lautstärke der Soundeffekte anpassen."}},
    {Fr, {"Volume des effets", "Régler le volume des effets sonores."}},
    {Es, {"Volumen de los efectos", "Ajusta el volumen de los efectos de sonido."}},
    {It, {"Volume effetti", "Regola il volume degli effetti sonori."}},
};

// Japanese and German use different words here and in VoiceLanguageOptionTexts: ボイス and "Stimmen"
// for the volume, 音声 and "Sprachausgabe" for the language. English, French, Spanish and Italian
// use the same word in both, so a search by term finds both tables only in those four.
TW_OPTION_TEXT_TABLE const OptionTextMap VoicesVolumeOptionTexts = {
    {En, {"Voices Volume", "Adjust the volume for voices."}},
    {Ja, {"ボイス", "ボイスの音量を調整します。"}},
    {De, {"Stimmenlautstärke", "Lautstärke der Stimmen anpassen."}},
    {Fr, {"Volume des voix", "Régler le volume des voix."}},
    {Es, {"Volumen de las voces", "Ajusta el volumen de las voces."}},
    {It, {"Volume voci", "Regola il volume delle voci."}},
};

// The word for cutscenes is the one used again by the cutscene frame rate texts: イベントシーン,
// "Zwischensequenzen", "cinématiques", "cinemáticas" and "filmati". The Japanese name shortens it
// to イベント, while the description has the full term and so makes the short label clear.
TW_OPTION_TEXT_TABLE const OptionTextMap CutsceneVolumeOptionTexts = {
    {En, {"Cutscene Volume", "Adjust the volume for cutscenes."}},
    {Ja, {"イベント", "イベントシーンの音量を調整します。"}},
    {De, {"Zwischensequenzlautstärke", "Lautstärke der Zwischensequenzen anpassen."}},
    {Fr, {"Volume des cinématiques", "Régler le volume des cinématiques."}},
    {Es, {"Volumen de las cinemáticas", "Ajusta el volumen de las cinemáticas."}},
    {It, {"Volume filmati", "Regola il volume dei filmati."}},
};

// Two points of these texts set the option apart from muting on lost focus: it acts on the music
// alone, not on all sound, and its trigger is other media playing, not the state of the window.
// Keep both in any rewording, since the two settings can otherwise be mistaken for one another.
// The ASCII apostrophes in the French and Italian texts need no escape inside a string literal.
TW_OPTION_TEXT_TABLE const OptionTextMap MusicAttenuationOptionTexts = {
    {En, {"Music Attenuation", "Fade out the game's music when external media is playing."}},
    {Ja, {"BGMの自動フェード", "外部のメディアを再生しているときに、ゲームのBGMをフェードアウトします。"}},
    {De, {"Musikabsenkung", "Musik des Spiels ausblenden, während externe Medien abgespielt werden."}},
    {Fr, {"Atténuation de la musique", "Atténuer la musique du jeu lorsqu'un média externe est en lecture."}},
    {Es, {"Atenuación de la música", "Atenúa la música del juego cuando se reproduce contenido multimedia externo."}},
    {It,
     {"Attenuazione musica",
      "Abbassa gradualmente la musica del gioco quando è in riproduzione un contenuto esterno."}},
};

// The descriptions speak of the game's whole audio, so music, effects and voices are all covered
// by the promise. The names take different routes: English and German name the focus, Japanese the
// inactive window, and French, Spanish and Italian the background. The description is what ties
// them to one condition, so it must keep naming the window.
TW_OPTION_TEXT_TABLE const OptionTextMap MuteOnFocusLostOptionTexts = {
    {En, {"Mute on Focus Lost", "Mute the game's audio when the window is not in focus."}},
    {Ja, {"非アクティブ時にミュート", "ウィンドウが非アクティブのときにゲームのサウンドをミュートします。"}},
    {De, {"Stumm ohne Fokus", "Ton des Spiels stummschalten, wenn das Fenster nicht im Fokus ist."}},
    {Fr, {"Muet en arrière-plan", "Couper le son du jeu lorsque la fenêtre n'est pas active."}},
    {Es, {"Silenciar en segundo plano", "Silencia el sonido del juego cuando la ventana no está activa."}},
    {It, {"Muto in background", "Disattiva l'audio del gioco quando la finestra non è attiva."}},
};

// The description quotes the switch's off value: the language's own off label
// (Common_Off) in English, German, French and Spanish, the English "OFF" in
// Japanese and Italian.
TW_OPTION_TEXT_TABLE const OptionTextMap IdleVantorPowersMusicOptionTexts = {
    {En,
     {"Vantor Power Music",
      "Play the theme when either vantor gauge is full. 'OFF' will continue to play the stage music instead."}},
    {Ja,
     {"ヴァンターパワーBGM", "どちらかのヴァンターゲージが満タンになるとテーマ曲を再生します。"
                             "「OFF」にすると、ステージのBGMが流れ続けます。"}},
    {De,
     {"Musik der Vantor Power",
      "Themenmusik abspielen, sobald eine der Vantor-Leisten voll ist. Bei „AUS“ läuft stattdessen die Musik des "
      "Levels weiter."}},
    {Fr,
     {"Musique Vantor Power",
      "Jouer le thème lorsque l'une des jauges vantor est pleine. Avec 'NON', la musique du niveau continue à la "
      "place."}},
    {Es,
     {"Música de Vantor Power",
      "Reproduce el tema cuando uno de los indicadores vantor está lleno. Con 'NO', seguirá sonando la música de "
      "la fase."}},
    {It,
     {"Musica Vantor Power",
      "Riproduci il tema quando uno dei due indicatori vantor è pieno. Con 'OFF', continuerà invece la musica del "
      "livello."}},
};

// German keeps the English name, as it does for ControllerLEDBrightness.
TW_OPTION_TEXT_TABLE const OptionTextMap VantorPowerLEDSyncOptionTexts = {
    {En, {"Vantor Power LED Sync", "Sync controller LED color with the active Vantor Power."}},
    {Ja, {"ヴァンターパワーLED連動", "コントローラーのLEDの色を、発動中のヴァンターパワーに合わせます。"}},
    {De, {"Vantor Power LED Sync", "Farbe der Controller-LED mit der aktiven Vantor Power synchronisieren."}},
    {Fr, {"Synchro LED Vantor Power", "Synchroniser la couleur de la LED de la manette avec la Vantor Power active."}},
    {Es, {"Sincronizar LED con Vantor Power", "Sincroniza el color del LED del mando con la Vantor Power activa."}},
    {It,
     {"Sincronizzazione LED Vantor Power", "Sincronizza il colore del LED del controller con la Vantor Power attiva."}},
};

// This setting is about how bright the LED is, while VantorPowerLEDSyncOptionTexts is about its
// colour; the two texts should not promise each other's effect. The limit to compatible
// controllers is stated in all six languages, because on a controller without such an LED the
// setting has nothing to act on.
TW_OPTION_TEXT_TABLE const OptionTextMap ControllerLEDBrightnessOptionTexts = {
    {En, {"Controller LED Brightness", "LED brightness for compatible controllers."}},
    {Ja, {"コントローラーLEDの明るさ", "対応するコントローラーのLEDの明るさを調整します。"}},
    {De, {"Controller LED Brightness", "Helligkeit der LED kompatibler Controller anpassen."}},
    {Fr, {"Luminosité de la LED", "Régler la luminosité de la LED des manettes compatibles."}},
    {Es, {"Brillo del LED del mando", "Ajusta el brillo del LED de los mandos compatibles."}},
    {It, {"Luminosità LED del controller", "Regola la luminosità del LED dei controller compatibili."}},
};

// The values of this setting are labelled by VoiceLanguageValueTexts, where two languages meet:
// the outer key is the language of the interface, the inner key the voice being named. With a
// German interface and Japanese voices, the lookup goes through De and then
// EVoiceLanguage::Japanese and yields "JAPANISCH". Only the two voice values have labels, although
// the interface has six languages.
TW_OPTION_TEXT_TABLE const OptionTextMap VoiceLanguageOptionTexts = {
    {En, {"Voice Language", "Change the spoken language."}},
    {Ja, {"音声言語", "音声の言語を変更します。"}},
    {De, {"Sprachausgabe", "Sprache der Sprachausgabe ändern."}},
    {Fr, {"Langue des voix", "Modifier la langue des voix."}},
    {Es, {"Idioma de las voces", "Cambia el idioma de las voces."}},
    {It, {"Lingua delle voci", "Cambia la lingua delle voci."}},
};

// The texts tie subtitles to dialogue and do not say in which language they appear. If subtitles
// come to be shown for anything else, or follow a setting of their own, all six descriptions need
// the addition.
TW_OPTION_TEXT_TABLE const OptionTextMap SubtitlesOptionTexts = {
    {En, {"Subtitles", "Show subtitles during dialogue."}},
    {Ja, {"字幕", "会話中に字幕を表示します。"}},
    {De, {"Untertitel", "Untertitel bei Dialogen anzeigen."}},
    {Fr, {"Sous-titres", "Afficher les sous-titres pendant les dialogues."}},
    {Es, {"Subtítulos", "Muestra subtítulos durante los diálogos."}},
    {It, {"Sottotitoli", "Mostra i sottotitoli durante i dialoghi."}},
};

// Italian keeps the English name.
TW_OPTION_TEXT_TABLE const OptionTextMap GraphicsAPIOptionTexts = {
    {En,
     {"Rendering Backend", "Set graphics API used for rendering. Only change this if you experience visual issues."}},
    {Ja,
     {"レンダリングバックエンド",
      "描画に使用するグラフィックスAPIを設定します。表示に問題がある場合のみ変更してください。"}},
    {De,
     {"Rendering-Backend", "Grafik-API für das Rendering festlegen. Nur ändern, wenn Darstellungsfehler auftreten."}},
    {Fr,
     {"Moteur de rendu",
      "Définir l'API graphique utilisée pour le rendu. Ne la modifiez qu'en cas de problèmes d'affichage."}},
    {Es,
     {"Motor de renderizado",
      "Establece la API gráfica usada para el renderizado. Cámbiala solo si tienes problemas visuales."}},
    {It,
     {"Rendering Backend",
      "Imposta l'API grafica usata per il rendering. Cambiala solo se riscontri problemi grafici."}},
};

// Nothing fills a gap in a nested map: each language repeats all three values, and a new
// EGraphicsAPI value needs six entries, whose absence the compiler does not report. D3D12 and
// VULKAN are proper names and stay the same in every language; only the automatic label is
// translated, in Japanese. Looking up Fr and then D3D12 gives "D3D12" and "Effectuer le rendu avec
// Direct3D 12." The word for the back end follows GraphicsAPIOptionTexts, for example "moteur" in
// French and "motor" in Spanish, so the two change together.
TW_OPTION_TEXT_TABLE const EnumValueTextMap<EGraphicsAPI> GraphicsAPIValueTexts = {
    {En,
     {
         {EGraphicsAPI::Auto, {"AUTO", "Render using recommended backend."}},
         {EGraphicsAPI::D3D12, {"D3D12", "Render using Direct3D 12."}},
         {EGraphicsAPI::Vulkan, {"VULKAN", "Render using Vulkan."}},
     }},
    {Ja,
     {
         {EGraphicsAPI::Auto, {"自動", "推奨のバックエンドで描画します。"}},
         {EGraphicsAPI::D3D12, {"D3D12", "Direct3D 12で描画します。"}},
         {EGraphicsAPI::Vulkan, {"VULKAN", "Vulkanで描画します。"}},
     }},
    {De,
     {
         {EGraphicsAPI::Auto, {"AUTO", "Mit dem empfohlenen Backend rendern."}},
         {EGraphicsAPI::D3D12, {"D3D12", "Mit Direct3D 12 rendern."}},
         {EGraphicsAPI::Vulkan, {"VULKAN", "Mit Vulkan rendern."}},
     }},
    {Fr,
     {
         {EGraphicsAPI::Auto, {"AUTO", "Effectuer le rendu avec le moteur recommandé."}},
         {EGraphicsAPI::D3D12, {"D3D12", "Effectuer le rendu avec Direct3D 12."}},
         {EGraphicsAPI::Vulkan, {"VULKAN", "Effectuer le rendu avec Vulkan."}},
     }},
    {Es,
     {
         {EGraphicsAPI::Auto, {"AUTO", "Renderiza con el motor recomendado."}},
         {EGraphicsAPI::D3D12, {"D3D12", "Renderiza con Direct3D 12."}},
         {EGraphicsAPI::Vulkan, {"VULKAN", "Renderiza con Vulkan."}},
     }},
    {It,
     {
         {EGraphicsAPI::Auto, {"AUTO", "Esegui il rendering con il backend consigliato."}},
         {EGraphicsAPI::D3D12, {"D3D12", "Esegui il rendering con Direct3D 12."}},
         {EGraphicsAPI::Vulkan, {"VULKAN", "Esegui il rendering con Vulkan."}},
     }},
};

// The setting is the window's resolution: every language names it so.
TW_OPTION_TEXT_TABLE const OptionTextMap WindowSizeOptionTexts = {
    {En, {"Resolution", "Adjust the resolution of the game in windowed mode."}},
    {Ja, {"解像度", "ウィンドウモードでのゲームの解像度を調整します。"}},
    {De, {"Auflösung", "Auflösung des Spiels im Fenstermodus anpassen."}},
    {Fr, {"Résolution", "Régler la résolution du jeu en mode fenêtré."}},
    {Es, {"Resolución", "Ajusta la resolución del juego en el modo ventana."}},
    {It, {"Risoluzione", "Regola la risoluzione del gioco in modalità finestra."}},
};

// The choices here depend on the player's machine, so no enumeration and no value table in this
// source goes with the setting. Apart from English and Japanese, the name is the general word for
// a screen, which the V-Sync texts also use for the display. It therefore has to suit a television
// as well as a desktop monitor.
TW_OPTION_TEXT_TABLE const OptionTextMap MonitorOptionTexts = {
    {En, {"Monitor", "Change which monitor to display the game on."}},
    {Ja, {"ディスプレイ", "ゲームを表示するディスプレイを変更します。"}},
    {De, {"Bildschirm", "Bildschirm ändern, auf dem das Spiel angezeigt wird."}},
    {Fr, {"Écran", "Modifier l'écran sur lequel le jeu est affiché."}},
    {Es, {"Pantalla", "Cambia la pantalla en la que se muestra el juego."}},
    {It, {"Schermo", "Cambia lo schermo su cui viene visualizzato il gioco."}},
};

// The term chosen here is built into four more tables: the ratio values, the name and the values
// of the video setting, and the HUD width description. French shows it plainly, where "Format
// d'image" becomes "Format d'image des vidéos précalculées". Changing the term in this table alone
// would leave the related settings speaking of something else.
TW_OPTION_TEXT_TABLE const OptionTextMap AspectRatioOptionTexts = {
    {En, {"Aspect Ratio", "Change the aspect ratio."}},
    {Ja, {"アスペクト比", "アスペクト比を変更します。"}},
    {De, {"Seitenverhältnis", "Seitenverhältnis ändern."}},
    {Fr, {"Format d'image", "Modifier le format d'image."}},
    {Es, {"Relación de aspecto", "Cambia la relación de aspecto."}},
    {It, {"Rapporto d'aspetto", "Cambia il rapporto d'aspetto."}},
};

// The ratio labels are the same in every language but Italian's "Originale";
// each forced ratio's description repeats its label.
TW_OPTION_TEXT_TABLE const EnumValueTextMap<EAspectRatio> AspectRatioValueTexts = {
    {En,
     {
         {EAspectRatio::Auto, {"AUTO", "Dynamically adjusts the aspect ratio to the window size."}},
         {EAspectRatio::Ratio4x3, {"4:3 (Original)", "The game's original aspect ratio."}},
         {EAspectRatio::Ratio16x9, {"16:9", "Force a 16:9 aspect ratio."}},
         {EAspectRatio::Ratio16x10, {"16:10", "Force a 16:10 aspect ratio."}},
         {EAspectRatio::Ratio5x4, {"5:4", "Force a 5:4 aspect ratio."}},
         {EAspectRatio::Ratio21x9, {"21:9", "Force a 21:9 aspect ratio."}},
     }},
    {Ja,
     {
         {EAspectRatio::Auto, {"自動", "ウィンドウのサイズに合わせてアスペクト比を自動で調整します。"}},
         {EAspectRatio::Ratio4x3, {"4:3 (Original)", "ゲーム本来のアスペクト比です。"}},
         {EAspectRatio::Ratio16x9, {"16:9", "アスペクト比を16:9に固定します。"}},
         {EAspectRatio::Ratio16x10, {"16:10", "アスペクト比を16:10に固定します。"}},
         {EAspectRatio::Ratio5x4, {"5:4", "アスペクト比を5:4に固定します。"}},
         {EAspectRatio::Ratio21x9, {"21:9", "アスペクト比を21:9に固定します。"}},
     }},
    {De,
     {
         {EAspectRatio::Auto, {"AUTO", "Passt das Seitenverhältnis dynamisch an die Fenstergröße an."}},
         {EAspectRatio::Ratio4x3, {"4:3 (Original)", "Das ursprüngliche Seitenverhältnis des Spiels."}},
         {EAspectRatio::Ratio16x9, {"16:9", "Seitenverhältnis 16:9 erzwingen."}},
         {EAspectRatio::Ratio16x10, {"16:10", "Seitenverhältnis 16:10 erzwingen."}},
         {EAspectRatio::Ratio5x4, {"5:4", "Seitenverhältnis 5:4 erzwingen."}},
         {EAspectRatio::Ratio21x9, {"21:9", "Seitenverhältnis 21:9 erzwingen."}},
     }},
    {Fr,
     {
         {EAspectRatio::Auto, {"AUTO", "Adapte dynamiquement le format d'image à la taille de la fenêtre."}},
         {EAspectRatio::Ratio4x3, {"4:3 (Original)", "Le format d'image d'origine du jeu."}},
         {EAspectRatio::Ratio16x9, {"16:9", "Forcer le format d'image 16:9."}},
         {EAspectRatio::Ratio16x10, {"16:10", "Forcer le format d'image 16:10."}},
         {EAspectRatio::Ratio5x4, {"5:4", "Forcer le format d'image 5:4."}},
         {EAspectRatio::Ratio21x9, {"21:9", "Forcer le format d'image 21:9."}},
     }},
    {Es,
     {
         {EAspectRatio::Auto, {"AUTO", "Ajusta dinámicamente la relación de aspecto al tamaño de la ventana."}},
         {EAspectRatio::Ratio4x3, {"4:3 (Original)", "La relación de aspecto original del juego."}},
         {EAspectRatio::Ratio16x9, {"16:9", "Fuerza una relación de aspecto 16:9."}},
         {EAspectRatio::Ratio16x10, {"16:10", "Fuerza una relación de aspecto 16:10."}},
         {EAspectRatio::Ratio5x4, {"5:4", "Fuerza una relación de aspecto 5:4."}},
         {EAspectRatio::Ratio21x9, {"21:9", "Fuerza una relación de aspecto 21:9."}},
     }},
    {It,
     {
         {EAspectRatio::Auto, {"AUTO", "Adatta dinamicamente il rapporto d'aspetto alle dimensioni della finestra."}},
         {EAspectRatio::Ratio4x3, {"4:3 (Originale)", "Il rapporto d'aspetto originale del gioco."}},
         {EAspectRatio::Ratio16x9, {"16:9", "Forza il rapporto d'aspetto 16:9."}},
         {EAspectRatio::Ratio16x10, {"16:10", "Forza il rapporto d'aspetto 16:10."}},
         {EAspectRatio::Ratio5x4, {"5:4", "Forza il rapporto d'aspetto 5:4."}},
         {EAspectRatio::Ratio21x9, {"21:9", "Forza il rapporto d'aspetto 21:9."}},
     }},
};

// The aspect-ratio name with the videos added: "FMV", or in French and
// Spanish a phrase for the pre-rendered videos.
TW_OPTION_TEXT_TABLE const OptionTextMap FMVAspectRatioOptionTexts = {
    {En, {"FMV Aspect Ratio", "Change how full motion videos (pre-rendered cutscenes) fit the display."}},
    {Ja, {"FMVアスペクト比", "FMV（プリレンダリングのムービー）を画面に合わせる方法を変更します。"}},
    {De,
     {"FMV-Seitenverhältnis",
      "Festlegen, wie FMVs (vorgerenderte Zwischensequenzen) an den Bildschirm angepasst werden."}},
    {Fr,
     {"Format d'image des vidéos précalculées",
      "Modifier l'adaptation des vidéos précalculées (cinématiques) à l'écran."}},
    {Es,
     {"Relación de aspecto de los vídeos prerrenderizados",
      "Cambia cómo se ajustan a la pantalla los vídeos prerrenderizados (cinemáticas)."}},
    {It,
     {"Rapporto d'aspetto FMV", "Cambia il modo in cui gli FMV (filmati pre-renderizzati) si adattano allo schermo."}},
};

// The three values differ only when the video and the output have different shapes. Take a 4:3
// video on a 1920 by 1080 output. Stretched widens it to 1920 by 1080 and distorts it. Fit gives
// 1440 by 1080, with a black border 240 wide on each side. Fill enlarges it to 1920 by 1440 and
// cuts off 360 lines. The labels are not all literal: Fill is "zoom" in Japanese and "enlarged" in
// Spanish and Italian, so match a label by its key and not by its meaning.
TW_OPTION_TEXT_TABLE const EnumValueTextMap<EFMVAspectRatio> FMVAspectRatioValueTexts = {
    {En,
     {
         {EFMVAspectRatio::Stretched, {"STRETCHED", "The video is stretched to fill the display."}},
         {EFMVAspectRatio::Fit, {"FIT", "The video keeps its original aspect ratio with black borders."}},
         {EFMVAspectRatio::Fill, {"FILL", "The video is cropped and zoomed in with its original aspect ratio."}},
     }},
    {Ja,
     {
         {EFMVAspectRatio::Stretched, {"引き伸ばし", "映像を画面いっぱいに引き伸ばします。"}},
         {EFMVAspectRatio::Fit, {"フィット", "映像の元のアスペクト比を保ち、余白を黒で表示します。"}},
         {EFMVAspectRatio::Fill, {"ズーム", "元のアスペクト比のまま映像を拡大し、はみ出した部分をカットします。"}},
     }},
    {De,
     {
         {EFMVAspectRatio::Stretched, {"GESTRECKT", "Das Video wird auf die volle Bildschirmgröße gestreckt."}},
         {EFMVAspectRatio::Fit,
          {"EINGEPASST", "Das Video behält sein ursprüngliches Seitenverhältnis mit schwarzen Rändern."}},
         {EFMVAspectRatio::Fill,
          {"BILDFÜLLEND", "Das Video wird in seinem ursprünglichen Seitenverhältnis vergrößert und beschnitten."}},
     }},
    {Fr,
     {
         {EFMVAspectRatio::Stretched, {"ÉTIRÉ", "La vidéo est étirée pour remplir l'écran."}},
         {EFMVAspectRatio::Fit, {"AJUSTÉ", "La vidéo conserve son format d'image d'origine, avec des bandes noires."}},
         {EFMVAspectRatio::Fill,
          {"REMPLI", "La vidéo est agrandie et rognée en conservant son format d'image d'origine."}},
     }},
    {Es,
     {
         {EFMVAspectRatio::Stretched, {"ESTIRADO", "El vídeo se estira para llenar la pantalla."}},
         {EFMVAspectRatio::Fit, {"AJUSTADO", "El vídeo mantiene su relación de aspecto original con bordes negros."}},
         {EFMVAspectRatio::Fill,
          {"AMPLIADO", "El vídeo se amplía y se recorta manteniendo su relación de aspecto original."}},
     }},
    {It,
     {
         {EFMVAspectRatio::Stretched, {"ESTESO", "Il video viene esteso per riempire lo schermo."}},
         {EFMVAspectRatio::Fit, {"ADATTATO", "Il video mantiene il suo rapporto d'aspetto originale con bordi neri."}},
         {EFMVAspectRatio::Fill,
          {"INGRANDITO", "Il video viene ingrandito e ritagliato mantenendo il suo rapporto d'aspetto originale."}},
     }},
};

// The word "internal" carries the difference from WindowSizeOptionTexts, which also speaks of the
// game's resolution: that one means the size of the window, this one the resolution at which the
// game is rendered. Every language has the word in its description, and without it the two
// descriptions would say nearly the same thing.
TW_OPTION_TEXT_TABLE const OptionTextMap ResolutionScaleOptionTexts = {
    {En, {"Resolution Scale", "Adjust the internal resolution of the game."}},
    {Ja, {"解像度スケール", "ゲームの内部解像度を調整します。"}},
    {De, {"Auflösungsskalierung", "Interne Auflösung des Spiels anpassen."}},
    {Fr, {"Échelle de résolution", "Régler la résolution interne du jeu."}},
    {Es, {"Escala de resolución", "Ajusta la resolución interna del juego."}},
    {It, {"Scala risoluzione", "Regola la risoluzione interna del gioco."}},
};

// Both states are described in one sentence, because turning the option off means windowed mode
// and not merely the absence of something. The term for windowed mode is the one
// WindowSizeOptionTexts uses to say when its resolution applies, such as "Fenstermodus" or "mode
// fenêtré"; a reader needs the same word in both to see that the settings belong together.
TW_OPTION_TEXT_TABLE const OptionTextMap FullscreenOptionTexts = {
    {En, {"Fullscreen", "Toggle between borderless fullscreen or windowed mode."}},
    {Ja, {"フルスクリーン", "ボーダーレスのフルスクリーンモードとウィンドウモードを切り替えます。"}},
    {De, {"Vollbild", "Zwischen randlosem Vollbildmodus und Fenstermodus wechseln."}},
    {Fr, {"Plein écran", "Basculer entre le mode plein écran sans bordure et le mode fenêtré."}},
    {Es, {"Pantalla completa", "Alterna entre el modo de pantalla completa sin bordes y el modo ventana."}},
    {It, {"Schermo intero", "Alterna tra la modalità schermo intero senza bordi e la modalità finestra."}},
};

// This text ties the game to the display's refresh rate, while FPSOptionTexts sets an upper limit
// chosen by the player, so neither description should claim the other's job. "V-Sync" is kept as
// the name in the Latin-script languages, and the purpose clause about tearing is what explains it
// there. German and Italian keep the English word for tearing; French and Spanish describe it.
TW_OPTION_TEXT_TABLE const OptionTextMap VSyncOptionTexts = {
    {En, {"V-Sync", "Synchronize the game to the refresh rate of the display to prevent screen tearing."}},
    {Ja, {"垂直同期", "画面のティアリングを防ぐため、ゲームをディスプレイのリフレッシュレートに同期させます。"}},
    {De, {"V-Sync", "Das Spiel mit der Bildwiederholrate des Bildschirms synchronisieren, um Tearing zu verhindern."}},
    {Fr,
     {"V-Sync",
      "Synchroniser le jeu avec la fréquence de rafraîchissement de l'écran pour éviter le déchirement de l'image."}},
    {Es,
     {"V-Sync",
      "Sincroniza el juego con la frecuencia de actualización de la pantalla para evitar el desgarro de la imagen."}},
    {It, {"V-Sync", "Sincronizza il gioco con la frequenza di aggiornamento dello schermo per evitare il tearing."}},
};

// Two sentences in every language: what the setting does, then the warning
// about rates above 60 (French counts in IPS).
TW_OPTION_TEXT_TABLE const OptionTextMap FPSOptionTexts = {
    {En,
     {"FPS", "Set the max frame rate the game can run at. WARNING: this may introduce glitches at frame rates higher "
             "than 60 FPS."}},
    {Ja,
     {"最大フレームレート",
      "ゲームの最大フレームレートを設定します。注意：60 FPSを超えるフレームレートでは不具合が起きる場合があります。"}},
    {De,
     {"FPS", "Maximale Bildrate des Spiels festlegen. WARNUNG: Bei Bildraten über 60 FPS können Fehler auftreten."}},
    {Fr,
     {"IPS", "Définir la fréquence d'images maximale du jeu. AVERTISSEMENT : des problèmes peuvent survenir au-delà de "
             "60 IPS."}},
    {Es,
     {"FPS", "Establece la tasa de fotogramas máxima del juego. ADVERTENCIA: pueden producirse errores con tasas "
             "superiores a 60 FPS."}},
    {It,
     {"FPS", "Imposta il frame rate massimo del gioco. ATTENZIONE: potrebbero verificarsi problemi con frame rate "
             "superiori a 60 FPS."}},
};

// Spanish adds that the pre-rendered videos are not affected.
TW_OPTION_TEXT_TABLE const OptionTextMap CutsceneFramerateOptionTexts = {
    {En, {"Cutscene Framerate", "Set the frame rate of in-game cutscenes."}},
    {Ja, {"イベントシーンのフレームレート", "ゲーム内のイベントシーンのフレームレートを設定します。"}},
    {De, {"Bildrate der Zwischensequenzen", "Bildrate der Zwischensequenzen im Spiel festlegen."}},
    {Fr, {"Fréquence des cinématiques", "Définir la fréquence d'images des cinématiques en jeu."}},
    {Es,
     {"Tasa de fotogramas de cinemáticas",
      "Establece la tasa de fotogramas de las cinemáticas del juego (no se aplica a los vídeos prerrenderizados)."}},
    {It, {"Frame rate dei filmati", "Imposta il frame rate dei filmati di gioco."}},
};

// Italian keeps the English description of the original rate.
TW_OPTION_TEXT_TABLE const EnumValueTextMap<ECutsceneFramerate> CutsceneFramerateValueTexts = {
    {En,
     {
         {ECutsceneFramerate::Original, {"ORIGINAL", "In-game cutscenes run at 30 FPS."}},
         {ECutsceneFramerate::Unlocked, {"UNLOCKED", "In-game cutscenes run at target framerate."}},
     }},
    {Ja,
     {
         {ECutsceneFramerate::Original, {"オリジナル", "ゲーム内のイベントシーンを30 FPSで再生します。"}},
         {ECutsceneFramerate::Unlocked, {"制限なし", "ゲーム内のイベントシーンを目標フレームレートで再生します。"}},
     }},
    {De,
     {
         {ECutsceneFramerate::Original, {"ORIGINAL", "Zwischensequenzen im Spiel laufen mit 30 FPS."}},
         {ECutsceneFramerate::Unlocked, {"UNBEGRENZT", "Zwischensequenzen im Spiel laufen mit der Ziel-Bildrate."}},
     }},
    {Fr,
     {
         {ECutsceneFramerate::Original, {"ORIGINAL", "Les cinématiques en jeu tournent à 30 IPS."}},
         {ECutsceneFramerate::Unlocked,
          {"ILLIMITÉ", "Les cinématiques en jeu tournent jusqu'à la limite de fréquence d'images."}},
     }},
    {Es,
     {
         {ECutsceneFramerate::Original, {"ORIGINAL", "Las cinemáticas del juego se ejecutan a 30 FPS."}},
         {ECutsceneFramerate::Unlocked,
          {"DESBLOQUEADO", "Las cinemáticas del juego se ejecutan al límite de fotogramas por segundo."}},
     }},
    {It,
     {
         {ECutsceneFramerate::Original, {"ORIGINALE", "In-game cutscenes run at 30 FPS."}},
         {ECutsceneFramerate::Unlocked, {"SBLOCCATO", "I filmati di gioco vengono eseguiti al frame rate impostato."}},
     }},
};

// The French name has "IPS" and the description spells it out as "images par seconde", which makes
// this the place where the abbreviation is explained to the player. The same letters stand in
// FPSOptionTexts and in the 30 IPS of CutsceneFramerateValueTexts. The French texts must use one
// abbreviation throughout, or the counter and the limit will appear to measure different things.
TW_OPTION_TEXT_TABLE const OptionTextMap ShowFPSOptionTexts = {
    {En, {"Show FPS", "Shows the framerate counter."}},
    {Ja, {"FPS表示", "フレームレートのカウンターを表示します。"}},
    {De, {"FPS anzeigen", "Zähler der Bildrate anzeigen."}},
    {Fr, {"Afficher les IPS", "Afficher le compteur d'images par seconde."}},
    {Es, {"Mostrar FPS", "Muestra el contador de fotogramas por segundo."}},
    {It, {"Mostra FPS", "Mostra il contatore del frame rate."}},
};

// Two languages share a line here purely as layout; the entries are built like those of the other
// tables. The short name means the picture's brightness, so ControllerLEDBrightnessOptionTexts has
// to keep "LED" in its names: without it the French "Luminosité" would stand for both settings.
// The Japanese description also names the screen outright.
TW_OPTION_TEXT_TABLE const OptionTextMap BrightnessOptionTexts = {
    {En, {"Brightness", "Adjust the brightness level."}}, {Ja, {"明るさ", "画面の明るさを調整します。"}},
    {De, {"Helligkeit", "Helligkeit anpassen."}},         {Fr, {"Luminosité", "Régler le niveau de luminosité."}},
    {Es, {"Brillo", "Ajusta el nivel de brillo."}},       {It, {"Luminosità", "Regola il livello di luminosità."}},
};

// "Bloom" is kept as a technical term in the Latin-script languages and written in katakana in
// Japanese, so the name and the description use the same word in each. The texts give no range and
// no unit for the intensity, which means a change to the setting's limits needs no new
// translation.
TW_OPTION_TEXT_TABLE const OptionTextMap BloomIntensityOptionTexts = {
    {En, {"Bloom Intensity", "Adjust the intensity of the bloom effect."}},
    {Ja, {"ブルームの強さ", "ブルームエフェクトの強さを調整します。"}},
    {De, {"Bloom-Intensität", "Intensität des Bloom-Effekts anpassen."}},
    {Fr, {"Intensité du bloom", "Régler l'intensité de l'effet de bloom."}},
    {Es, {"Intensidad del bloom", "Ajusta la intensidad del efecto bloom."}},
    {It, {"Intensità bloom", "Regola l'intensità dell'effetto bloom."}},
};

// German keeps the English name.
TW_OPTION_TEXT_TABLE const OptionTextMap EnablePartnerIntroOptionTexts = {
    {En, {"Partner Intro", "Show intro when meeting new partners."}},
    {Ja, {"パートナー紹介", "新しいパートナーと出会ったときに紹介を表示します。"}},
    {De, {"Partner Intro", "Intro beim Treffen neuer Partner anzeigen."}},
    {Fr, {"Présentation des partenaires", "Afficher une présentation lors de la rencontre d'un nouveau partenaire."}},
    {Es, {"Presentación de compañeros", "Muestra una presentación al conocer a nuevos compañeros."}},
    {It, {"Presentazione partner", "Mostra una presentazione quando incontri nuovi partner."}},
};

// The limit is given as a shape and not as a number of pixels, so its effect depends on the
// display. On a 3440 by 1440 screen, a HUD held to 16:9 spans 2560 pixels and leaves 440 free on
// each side. On a screen that is itself 16:9 the same choice changes nothing, which is why the
// second sentence points to ultrawide monitors. The term for the aspect ratio is that of
// AspectRatioOptionTexts, but this setting concerns the HUD alone and not the game image.
TW_OPTION_TEXT_TABLE const OptionTextMap MaxHUDWidthOptionTexts = {
    {En, {"HUD Width", "Constrain HUD to a chosen aspect ratio. Primarily for ultrawide monitors."}},
    {Ja, {"HUDの幅", "HUDを選んだアスペクト比の範囲に収めます。主にウルトラワイドモニター向けの設定です。"}},
    {De,
     {"HUD-Breite", "HUD auf ein gewähltes Seitenverhältnis beschränken. Vor allem für Ultrawide-Monitore gedacht."}},
    {Fr,
     {"Largeur du HUD", "Limiter le HUD au format d'image choisi. Principalement destiné aux écrans ultra-larges."}},
    {Es,
     {"Ancho del HUD",
      "Limita el HUD a la relación de aspecto elegida. Pensado sobre todo para monitores ultrapanorámicos."}},
    {It, {"Larghezza HUD", "Limita l'HUD al rapporto d'aspetto scelto. Pensato soprattutto per i monitor ultrawide."}},
};
