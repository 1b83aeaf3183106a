// The achievement texts. Content of this program: each text says plainly
// what the game's detectors check (src/achievements/unlock_conditions.h).
// Texts keep the interface text rules: precomposed (NFC), no brackets, no
// special blanks.
#include "locale/achievement_texts.h"

#include <initializer_list>
#include <utility>

#include "locale/locale.h"

// Holds the achievement texts in a two-level hash map, id first and then language, and answers
// lookups in it. BuildTable turns the nested literal rows into that map during static
// initialisation, and nothing here changes it afterwards, so lookups can hand out references into
// it without a lock. FindAchievementText does the search itself; the GetAchievementText overloads
// sit on top and add the current language, the English fallback and the placeholder. Fnv1a64
// hashes the keys of both levels through the header's AchievementKeyHash, so it runs while the
// table is built and again in lookups, which are valid only once the table is constructed.
uint64_t Fnv1a64(const void* bytes, size_t size) {
    // The FNV-1a 64-bit offset basis. With size 0 the loop never runs, `bytes` is not read and
    // this value is the result.
    uint64_t hash = 0xCBF29CE484222325ull;
    // Zero bytes count too: the XOR leaves the hash alone but the multiplication still changes it.
    // So id 1 as four bytes (01 00 00 00) hashes differently from a 16-bit 1 (01 00), and the
    // key's width is part of the hash.
    for (size_t i = 0; i < size; ++i) {
        // XOR before multiply is what makes this FNV-1a; the other order is FNV-1 and gives other
        // hashes. The byte must be read as unsigned: a signed 0xFF would widen to 64 one bits and
        // flip the whole hash instead of its low 8 bits.
        hash ^= static_cast<const uint8_t*>(bytes)[i];
        // The FNV 64-bit prime. The product is meant to wrap modulo 2^64, which unsigned
        // arithmetic guarantees. For the single byte 0x61 the two steps give 0xAF63DC4C8601EC8C.
        hash *= 0x100000001B3ull;
    }
    return hash;
}

namespace {

// One language's cell in the literal table. It exists only while the table is being built:
// BuildTable copies the text out of it, and the row's own strings go away with the initialiser.
struct LanguageRow {
    ELanguage language;
    // Filled by position as name, locked text, unlocked text. All three are strings, so a swapped
    // pair still compiles and simply shows the wrong text.
    AchievementText text;
};
// One achievement's block in the literal table, as a plain aggregate so that the nested braces
// below initialise it directly.
struct IdRow {
    // Becomes the key of the outer map. Rows may stand in any order, since lookups go by this
    // number and not by position.
    uint32_t id;
    // A view of the rows, not an owner: the array behind it lives only as long as the braced
    // literal it came from. That is enough for BuildTable, which reads it during the call, but an
    // IdRow must not be kept for later.
    std::initializer_list<LanguageRow> languages;
};

// Both levels begin with eight buckets' worth of room.
constexpr size_t kInitialRoom = 8;

// Builds the map by walking the rows in order, taking one inner map per id and copying each
// language's text into it. Duplicates are not reported: a second row with the same id adds its
// languages to the first row's map, and where a language occurs twice the earlier text stays.
AchievementTextMap BuildTable(std::initializer_list<IdRow> rows) {
    AchievementTextMap table;
    // Only a starting size, not a limit. The 17 ids below exceed it, so the outer map can rehash
    // while it is filled; more rows need no change here.
    table.reserve(kInitialRoom);
    for (const IdRow& row : rows) {
        // operator[] creates an empty inner map for a new id and returns the existing one for a
        // repeated id. The reference is good for this pass only: inserting the next id may rehash
        // the flat map and move its elements, so it is fetched afresh for each row.
        AchievementLanguageTexts& languages = table[row.id];
        // The six languages fit into this room, so filling one inner map does not rehash it.
        languages.reserve(kInitialRoom);
        // emplace leaves an existing entry untouched, so the first text for a language wins. The
        // elements of an initializer_list are const, so the three strings are copied here and not
        // moved.
        for (const LanguageRow& language : row.languages) languages.emplace(language.language, language.text);
    }
    // Returned by move or built in place, so the texts are not copied a second time. Nobody holds
    // a pointer into the map yet; pointers are handed out only from the finished constant.
    return table;
}

} // namespace

// After MissingString (priority 101), which it copies.
__attribute__((init_priority(102)))
const AchievementText MissingAchievementText {MissingString, MissingString, MissingString};

// Lower priorities are constructed first, so this comes after MissingAchievementText (102) and
// before initialisers without a priority, which may therefore already look texts up. The row
// literals last until this full expression ends, long enough for BuildTable to copy them. To add
// an achievement, add a row with a new id and, at the least, English, the language lookups fall
// back to. Give all three strings: an omitted one becomes an empty string, and since lookups test
// whether an entry exists and not whether it has words, the empty text would be shown.
__attribute__((init_priority(103))) const AchievementTextMap AchievementTextTable = BuildTable({
    {1,
     {
         {ELanguage::English, {"Result 1", "Finish a stage with result 1.", "You finished a stage with result 1."}},
         {ELanguage::Japanese, {"リザルト1", "リザルト1でステージを終える。", "リザルト1でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 1", "Beende eine Stage mit Ergebnis 1.", "Du hast eine Stage mit Ergebnis 1 beendet."}},
         {ELanguage::French,
          {"Résultat 1", "Termine un niveau avec le résultat 1.", "Tu as terminé un niveau avec le résultat 1."}},
         {ELanguage::Spanish,
          {"Resultado 1", "Termina una fase con el resultado 1.", "Terminaste una fase con el resultado 1."}},
         {ELanguage::Italian,
          {"Risultato 1", "Completa un livello con il risultato 1.", "Hai completato un livello con il risultato 1."}},
     }},
    {2,
     {
         {ELanguage::English, {"Result 2", "Finish a stage with result 2.", "You finished a stage with result 2."}},
         {ELanguage::Japanese, {"リザルト2", "リザルト2でステージを終える。", "リザルト2でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 2", "Beende eine Stage mit Ergebnis 2.", "Du hast eine Stage mit Ergebnis 2 beendet."}},
         {ELanguage::French,
          {"Résultat 2", "Termine un niveau avec le résultat 2.", "Tu as terminé un niveau avec le résultat 2."}},
         {ELanguage::Spanish,
          {"Resultado 2", "Termina una fase con el resultado 2.", "Terminaste una fase con el resultado 2."}},
         {ELanguage::Italian,
          {"Risultato 2", "Completa un livello con il risultato 2.", "Hai completato un livello con il risultato 2."}},
     }},
    {3,
     {
         {ELanguage::English, {"Result 3", "Finish a stage with result 3.", "You finished a stage with result 3."}},
         {ELanguage::Japanese, {"リザルト3", "リザルト3でステージを終える。", "リザルト3でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 3", "Beende eine Stage mit Ergebnis 3.", "Du hast eine Stage mit Ergebnis 3 beendet."}},
         {ELanguage::French,
          {"Résultat 3", "Termine un niveau avec le résultat 3.", "Tu as terminé un niveau avec le résultat 3."}},
         {ELanguage::Spanish,
          {"Resultado 3", "Termina una fase con el resultado 3.", "Terminaste una fase con el resultado 3."}},
         {ELanguage::Italian,
          {"Risultato 3", "Completa un livello con il risultato 3.", "Hai completato un livello con il risultato 3."}},
     }},
    {4,
     {
         {ELanguage::English, {"Result 4", "Finish a stage with result 4.", "You finished a stage with result 4."}},
         {ELanguage::Japanese, {"リザルト4", "リザルト4でステージを終える。", "リザルト4でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 4", "Beende eine Stage mit Ergebnis 4.", "Du hast eine Stage mit Ergebnis 4 beendet."}},
         {ELanguage::French,
          {"Résultat 4", "Termine un niveau avec le résultat 4.", "Tu as terminé un niveau avec le résultat 4."}},
         {ELanguage::Spanish,
          {"Resultado 4", "Termina una fase con el resultado 4.", "Terminaste una fase con el resultado 4."}},
         {ELanguage::Italian,
          {"Risultato 4", "Completa un livello con il risultato 4.", "Hai completato un livello con il risultato 4."}},
     }},
    {5,
     {
         {ELanguage::English,
          {"Result 5", "Finish a stage with the shared result on the first route.",
           "You finished a stage with the shared result on the first route."}},
         {ELanguage::Japanese,
          {"リザルト5", "最初のルートで共通のリザルトを出してステージを終える。",
           "最初のルートで共通のリザルトを出してステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 5", "Beende eine Stage mit dem gemeinsamen Ergebnis auf der ersten Route.",
           "Du hast eine Stage mit dem gemeinsamen Ergebnis auf der ersten Route beendet."}},
         {ELanguage::French,
          {"Résultat 5", "Termine un niveau avec le résultat commun sur la première route.",
           "Tu as terminé un niveau avec le résultat commun sur la première route."}},
         {ELanguage::Spanish,
          {"Resultado 5", "Termina una fase con el resultado común en la primera ruta.",
           "Terminaste una fase con el resultado común en la primera ruta."}},
         {ELanguage::Italian,
          {"Risultato 5", "Completa un livello con il risultato comune sul primo percorso.",
           "Hai completato un livello con il risultato comune sul primo percorso."}},
     }},
    {6,
     {
         {ELanguage::English,
          {"Result 6", "Finish a stage with the shared result on the third route.",
           "You finished a stage with the shared result on the third route."}},
         {ELanguage::Japanese,
          {"リザルト6", "三番目のルートで共通のリザルトを出してステージを終える。",
           "三番目のルートで共通のリザルトを出してステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 6", "Beende eine Stage mit dem gemeinsamen Ergebnis auf der dritten Route.",
           "Du hast eine Stage mit dem gemeinsamen Ergebnis auf der dritten Route beendet."}},
         {ELanguage::French,
          {"Résultat 6", "Termine un niveau avec le résultat commun sur la troisième route.",
           "Tu as terminé un niveau avec le résultat commun sur la troisième route."}},
         {ELanguage::Spanish,
          {"Resultado 6", "Termina una fase con el resultado común en la tercera ruta.",
           "Terminaste una fase con el resultado común en la tercera ruta."}},
         {ELanguage::Italian,
          {"Risultato 6", "Completa un livello con il risultato comune sul terzo percorso.",
           "Hai completato un livello con il risultato comune sul terzo percorso."}},
     }},
    {7,
     {
         {ELanguage::English, {"Result 7", "Finish a stage with result 7.", "You finished a stage with result 7."}},
         {ELanguage::Japanese, {"リザルト7", "リザルト7でステージを終える。", "リザルト7でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 7", "Beende eine Stage mit Ergebnis 7.", "Du hast eine Stage mit Ergebnis 7 beendet."}},
         {ELanguage::French,
          {"Résultat 7", "Termine un niveau avec le résultat 7.", "Tu as terminé un niveau avec le résultat 7."}},
         {ELanguage::Spanish,
          {"Resultado 7", "Termina una fase con el resultado 7.", "Terminaste una fase con el resultado 7."}},
         {ELanguage::Italian,
          {"Risultato 7", "Completa un livello con il risultato 7.", "Hai completato un livello con il risultato 7."}},
     }},
    {8,
     {
         {ELanguage::English, {"Result 8", "Finish a stage with result 8.", "You finished a stage with result 8."}},
         {ELanguage::Japanese, {"リザルト8", "リザルト8でステージを終える。", "リザルト8でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 8", "Beende eine Stage mit Ergebnis 8.", "Du hast eine Stage mit Ergebnis 8 beendet."}},
         {ELanguage::French,
          {"Résultat 8", "Termine un niveau avec le résultat 8.", "Tu as terminé un niveau avec le résultat 8."}},
         {ELanguage::Spanish,
          {"Resultado 8", "Termina una fase con el resultado 8.", "Terminaste una fase con el resultado 8."}},
         {ELanguage::Italian,
          {"Risultato 8", "Completa un livello con il risultato 8.", "Hai completato un livello con il risultato 8."}},
     }},
    {9,
     {
         {ELanguage::English, {"Result 9", "Finish a stage with result 9.", "You finished a stage with result 9."}},
         {ELanguage::Japanese, {"リザルト9", "リザルト9でステージを終える。", "リザルト9でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 9", "Beende eine Stage mit Ergebnis 9.", "Du hast eine Stage mit Ergebnis 9 beendet."}},
         {ELanguage::French,
          {"Résultat 9", "Termine un niveau avec le résultat 9.", "Tu as terminé un niveau avec le résultat 9."}},
         {ELanguage::Spanish,
          {"Resultado 9", "Termina una fase con el resultado 9.", "Terminaste una fase con el resultado 9."}},
         {ELanguage::Italian,
          {"Risultato 9", "Completa un livello con il risultato 9.", "Hai completato un livello con il risultato 9."}},
     }},
    {10,
     {
         {ELanguage::English, {"Result 10", "Finish a stage with result 10.", "You finished a stage with result 10."}},
         {ELanguage::Japanese, {"リザルト10", "リザルト10でステージを終える。", "リザルト10でステージを終えた。"}},
         {ELanguage::German,
          {"Ergebnis 10", "Beende eine Stage mit Ergebnis 10.", "Du hast eine Stage mit Ergebnis 10 beendet."}},
         {ELanguage::French,
          {"Résultat 10", "Termine un niveau avec le résultat 10.", "Tu as terminé un niveau avec le résultat 10."}},
         {ELanguage::Spanish,
          {"Resultado 10", "Termina una fase con el resultado 10.", "Terminaste una fase con el resultado 10."}},
         {ELanguage::Italian,
          {"Risultato 10", "Completa un livello con il risultato 10.",
           "Hai completato un livello con il risultato 10."}},
     }},
    {11,
     {
         {ELanguage::English,
          {"Story's End", "Clear the last stage of the story.", "You cleared the last stage of the story."}},
         {ELanguage::Japanese,
          {"物語の結末", "物語の最後のステージをクリアする。", "物語の最後のステージをクリアした。"}},
         {ELanguage::German,
          {"Ende der Geschichte", "Schließe die letzte Stage der Geschichte ab.",
           "Du hast die letzte Stage der Geschichte abgeschlossen."}},
         {ELanguage::French,
          {"Fin de l'histoire", "Termine le dernier niveau de l'histoire.",
           "Tu as terminé le dernier niveau de l'histoire."}},
         {ELanguage::Spanish,
          {"Fin de la historia", "Supera la última fase de la historia.", "Superaste la última fase de la historia."}},
         {ELanguage::Italian,
          {"Fine della storia", "Supera l'ultimo livello della storia.",
           "Hai superato l'ultimo livello della storia."}},
     }},
    {12,
     {
         {ELanguage::English,
          {"Collector", "Hold more than 70 entries in the collection.",
           "You held more than 70 entries in the collection."}},
         {ELanguage::Japanese,
          {"コレクター", "コレクションの項目を70個より多く集める。", "コレクションの項目を70個より多く集めた。"}},
         {ELanguage::German,
          {"Sammler", "Halte mehr als 70 Einträge in der Sammlung.",
           "Du hattest mehr als 70 Einträge in der Sammlung."}},
         {ELanguage::French,
          {"Collectionneur", "Possède plus de 70 entrées dans la collection.",
           "Tu as possédé plus de 70 entrées dans la collection."}},
         {ELanguage::Spanish,
          {"Coleccionista", "Reúne más de 70 entradas en la colección.",
           "Reuniste más de 70 entradas en la colección."}},
         {ELanguage::Italian,
          {"Collezionista", "Raccogli più di 70 voci nella collezione.",
           "Hai raccolto più di 70 voci nella collezione."}},
     }},
    {13,
     {
         {ELanguage::English,
          {"Full Collection", "Fill every entry of the collection.", "You filled every entry of the collection."}},
         {ELanguage::Japanese,
          {"完全なコレクション", "コレクションのすべての項目を埋める。", "コレクションのすべての項目を埋めた。"}},
         {ELanguage::German,
          {"Volle Sammlung", "Fülle jeden Eintrag der Sammlung.", "Du hast jeden Eintrag der Sammlung gefüllt."}},
         {ELanguage::French,
          {"Collection complète", "Remplis chaque entrée de la collection.",
           "Tu as rempli chaque entrée de la collection."}},
         {ELanguage::Spanish,
          {"Colección completa", "Llena cada entrada de la colección.", "Llenaste cada entrada de la colección."}},
         {ELanguage::Italian,
          {"Collezione completa", "Riempi ogni voce della collezione.", "Hai riempito ogni voce della collezione."}},
     }},
    {14,
     {
         {ELanguage::English,
          {"Second Story's End", "Clear the last stage of the second story.",
           "You cleared the last stage of the second story."}},
         {ELanguage::Japanese,
          {"第二の物語の結末", "第二の物語の最後のステージをクリアする。", "第二の物語の最後のステージをクリアした。"}},
         {ELanguage::German,
          {"Ende der zweiten Geschichte", "Schließe die letzte Stage der zweiten Geschichte ab.",
           "Du hast die letzte Stage der zweiten Geschichte abgeschlossen."}},
         {ELanguage::French,
          {"Fin de la seconde histoire", "Termine le dernier niveau de la seconde histoire.",
           "Tu as terminé le dernier niveau de la seconde histoire."}},
         {ELanguage::Spanish,
          {"Fin de la segunda historia", "Supera la última fase de la segunda historia.",
           "Superaste la última fase de la segunda historia."}},
         {ELanguage::Italian,
          {"Fine della seconda storia", "Supera l'ultimo livello della seconda storia.",
           "Hai superato l'ultimo livello della seconda storia."}},
     }},
    {15,
     {
         {ELanguage::English,
          {"Special Form", "Reach the special form in stage 202.", "You reached the special form in stage 202."}},
         {ELanguage::Japanese, {"特別な姿", "ステージ202で特別な姿になる。", "ステージ202で特別な姿になった。"}},
         {ELanguage::German,
          {"Besondere Gestalt", "Erreiche die besondere Gestalt in Stage 202.",
           "Du hast die besondere Gestalt in Stage 202 erreicht."}},
         {ELanguage::French,
          {"Forme spéciale", "Atteins la forme spéciale au niveau 202.",
           "Tu as atteint la forme spéciale au niveau 202."}},
         {ELanguage::Spanish,
          {"Forma especial", "Alcanza la forma especial en la fase 202.",
           "Alcanzaste la forma especial en la fase 202."}},
         {ELanguage::Italian,
          {"Forma speciale", "Raggiungi la forma speciale nel livello 202.",
           "Hai raggiunto la forma speciale nel livello 202."}},
     }},
    {16,
     {
         {ELanguage::English,
          {"Against the Clock", "Clear stage 400 on the third route in under three minutes.",
           "You cleared stage 400 on the third route in under three minutes."}},
         {ELanguage::Japanese,
          {"時間との勝負", "三番目のルートでステージ400を3分未満でクリアする。",
           "三番目のルートでステージ400を3分未満でクリアした。"}},
         {ELanguage::German,
          {"Gegen die Uhr", "Schließe Stage 400 auf der dritten Route in unter drei Minuten ab.",
           "Du hast Stage 400 auf der dritten Route in unter drei Minuten abgeschlossen."}},
         {ELanguage::French,
          {"Contre la montre", "Termine le niveau 400 sur la troisième route en moins de trois minutes.",
           "Tu as terminé le niveau 400 sur la troisième route en moins de trois minutes."}},
         {ELanguage::Spanish,
          {"Contrarreloj", "Supera la fase 400 en la tercera ruta en menos de tres minutos.",
           "Superaste la fase 400 en la tercera ruta en menos de tres minutos."}},
         {ELanguage::Italian,
          {"Contro il tempo", "Supera il livello 400 sul terzo percorso in meno di tre minuti.",
           "Hai superato il livello 400 sul terzo percorso in meno di tre minuti."}},
     }},
    {17,
     {
         {ELanguage::English,
          {"Everything", "Unlock every other achievement.", "You unlocked every other achievement."}},
         {ELanguage::Japanese, {"すべて達成", "ほかの実績をすべて解除する。", "ほかの実績をすべて解除した。"}},
         {ELanguage::German,
          {"Alles", "Schalte alle anderen Erfolge frei.", "Du hast alle anderen Erfolge freigeschaltet."}},
         {ELanguage::French, {"Tout", "Débloque tous les autres succès.", "Tu as débloqué tous les autres succès."}},
         {ELanguage::Spanish, {"Todo", "Desbloquea todos los demás logros.", "Desbloqueaste todos los demás logros."}},
         {ELanguage::Italian,
          {"Tutto", "Sblocca tutti gli altri obiettivi.", "Hai sbloccato tutti gli altri obiettivi."}},
     }},
});

// Searches the id first, then the language within that id's map, and gives null if either step
// finds nothing. For example id 12 in German leads to "Sammler", id 18 already fails at the outer
// map, and id 12 with a language value of 0 fails at the inner one.
const AchievementText* FindAchievementText(uint32_t id, ELanguage language) {
    // find and not operator[], because the table is const and a lookup must not insert an empty
    // entry for an unknown id.
    const auto texts = AchievementTextTable.find(id);
    // Has to come before the inner search: texts->second on the end iterator would be undefined
    // behaviour.
    if (texts == AchievementTextTable.end()) return nullptr;
    // Any 32-bit value is acceptable here, since ELanguage has a fixed underlying type and the
    // hash takes it as a plain number. One outside 1 to 6 just finds no entry.
    const auto text = texts->second.find(language);
    // Points at the text inside the table, not at a copy, so the caller must not free it. A flat
    // map moves its elements when it grows; the address holds because the table is never modified
    // after construction.
    return text == texts->second.end() ? nullptr : &text->second;
}

// Tries up to two searches and always has something to return, so callers need no null check. Id 3
// with language value 9 misses, then finds the English "Result 3"; id 99 misses both times and
// yields the placeholder. Use FindAchievementText where the caller must know whether the exact
// language exists.
const AchievementText& GetAchievementText(uint32_t id, ELanguage language) {
    // The fallback is taken for the entry as a whole: name, locked and unlocked text come from the
    // same language, never mixed.
    if (const AchievementText* text = FindAchievementText(id, language)) return *text;
    // For an unknown id, or when English itself was asked for and missed, this search fails as
    // well; that costs a second lookup but does not alter the result.
    if (const AchievementText* english = FindAchievementText(id, ELanguage::English)) return *english;
    // A namespace-scope object and not a temporary, so the returned reference does not dangle. All
    // misses share this one object.
    return MissingAchievementText;
}

// Follows the interface language as it is at the moment of the call, and English while no language
// source is bound.
const AchievementText& GetAchievementText(uint32_t id) {
    // The language is read once and passed by value, so a change made by another thread cannot
    // affect a lookup under way. Two calls may still see different languages; a caller that shows
    // several of the strings together should take them from one returned reference.
    return GetAchievementText(id, CurrentLanguage());
}
