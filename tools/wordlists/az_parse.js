// Morphological analysis of Russian words with the OpenCorpora dictionary
// bundled in the npm package `az`.
//
// Usage: node az_parse.js AZ_PACKAGE_DIR [--predict | --paradigms] < words > out
// Reads one lower-case word per line and writes one line per word:
//   word TAB source TAB analyses
// source is "dict" when the dictionary knows the word, "guess" when only the
// suffix predictors do (with --predict; otherwise such words get "none").
// analyses are separated by ";", each "form|tag|lemma|lemmaTag|headword|score",
// where headword is 1 when the form is itself a dictionary headword and score
// is az's estimate of how likely the analysis is (from OpenCorpora's tagged
// texts where it has them; equal scores mean it has none).
//
// With --paradigms the words are headwords (a name capitalised, as az knows
// it) and each line is "word TAB size": the number of distinct forms of the
// largest lexeme whose normal form is the word itself (мочь the verb, not the
// noun), from the dictionary or, for a word it lacks, from the suffix
// predictors' best guesses (0 when there is none).
'use strict';

const path = require('path');
const readline = require('readline');

const azDir = process.argv[2];
const predict = process.argv.includes('--predict');
const paradigms = process.argv.includes('--paradigms');
if (!azDir) {
  process.stderr.write('usage: node az_parse.js AZ_PACKAGE_DIR [--predict | --paradigms]\n');
  process.exit(2);
}
const Az = require(azDir);

const dictionaryOnly = {parsers: ['Dictionary'], typos: 0, stutter: 0};
const withPredictors = {typos: 0, stutter: 0};
const lexicalGrammemes = ['Anum', 'Supr', 'Abbr'];
const verbFamily = new Set(['VERB', 'INFN', 'PRTF', 'PRTS', 'GRND']);
const invariable = new Set(['ADVB', 'PRED', 'PREP', 'CONJ', 'PRCL', 'INTJ', 'COMP', 'INFN']);
const excluded = ['Abbr', 'Erro', 'Dist', 'Name', 'Surn', 'Patr', 'Geox', 'Orgn', 'Trad'];

function targetPos(pos) {
  if (verbFamily.has(pos)) return 'INFN';
  if (pos === 'ADJS' || pos === 'COMP') return 'ADJF';
  return pos;
}

function sameLexicalGrammemes(a, b) {
  return lexicalGrammemes.every((g) => !!a[g] === !!b[g]);
}

// The form a dictionary would list as a headword. Short adjectives count only
// when the word has no full form (рад); participles only when the dictionary
// marks them as usable as adjectives (влюблённый).
function isHeadwordTag(tag, hasFullAdjective) {
  if (excluded.some((g) => tag[g])) return false;
  const pos = tag.POS;
  if (invariable.has(pos)) return true;
  switch (pos) {
    case 'NOUN':
      return !!tag.nomn && (!!tag.sing || !!tag.Pltm);
    case 'ADJF':
      return !!tag.nomn && !!tag.masc && !!tag.sing;
    case 'PRTF':
      return !!tag.Adjx && !!tag.nomn && !!tag.masc && !!tag.sing;
    case 'ADJS':
      return !hasFullAdjective && !!tag.masc && !!tag.sing;
    case 'NPRO':
      return !!tag.nomn;
    case 'NUMR':
      return !!tag.nomn || !tag.CAse;
    default:
      return false;
  }
}

// Variant forms (poetic огнь, colloquial ветра) share a paradigm with the
// standard ones; they make poor headwords.
const variantGrammemes = ['Litr', 'Arch', 'Infr', 'Slng', 'Dist', 'Erro', 'Poet'];

function isVariant(tag) {
  return variantGrammemes.some((g) => tag[g]) || tag.toString().includes('V-');
}

function commonPrefixLength(a, b) {
  let n = 0;
  while (n < a.length && n < b.length && a[n] === b[n]) n++;
  return n;
}

function paradigmForms(parse) {
  if (typeof parse.formCnt !== 'number') return [];
  const forms = [];
  for (let i = 0; i < parse.formCnt; i++) forms.push(parse.inflect(i));
  return forms;
}

// Returns [lemma parse, whether the analysed form is itself a headword].
// The lemma is not az's own normal form: the dictionary merges some lexemes
// into one paradigm (первый under один, лучший under хороший, месяц under
// мес), so the lemma here is a headword form of the paradigm with the part
// of speech family and the lexical grammemes (ordinal, superlative,
// abbreviation) of the analysed form, sharing the longest beginning with it.
function analyse(parse) {
  const forms = paradigmForms(parse);
  const hasFull = forms.some((f) => f.tag.POS === 'ADJF');
  if (isHeadwordTag(parse.tag, hasFull)) return [parse, true];
  // A participle used as an adjective keeps its own headword (влюблённого →
  // влюблённый); other participles belong to their verb.
  const want = parse.tag.POS === 'PRTF' && parse.tag.Adjx ? 'PRTF' : targetPos(parse.tag.POS);
  let best = null;
  let bestRank = null;
  for (const form of forms) {
    if (form.tag.POS !== want || !sameLexicalGrammemes(form.tag, parse.tag)) continue;
    if (!isHeadwordTag(form.tag, hasFull)) continue;
    const rank = [isVariant(form.tag) ? 1 : 0, -commonPrefixLength(form.word, parse.word)];
    if (bestRank === null || rank[0] < bestRank[0] ||
        (rank[0] === bestRank[0] && rank[1] < bestRank[1])) {
      best = form;
      bestRank = rank;
    }
  }
  if (best) return [best, false];
  // A pronoun without a nominative (себя, нечего) is listed under its first
  // form.
  const first = parse.normalize() || parse;
  return [first, parse.tag.POS === 'NPRO' && first.word === parse.word];
}

function describe(parses) {
  const seen = new Set();
  const out = [];
  for (const p of parses) {
    const [lemma, headword] = analyse(p);
    const score = Number.isFinite(p.score) ? p.score.toFixed(4) : '0';
    const item = [p.word, p.tag.toString(), lemma.word, lemma.tag.toString(), headword ? 1 : 0, score].join('|');
    if (!seen.has(item)) {
      seen.add(item);
      out.push(item);
    }
  }
  return out.join(';');
}

function lexemeSize(parses, word) {
  let size = 0;
  for (const parse of parses) {
    if (typeof parse.formCnt !== 'number') continue;
    const normal = parse.normalize();
    if (!normal || normal.word !== word.toLowerCase()) continue;
    const forms = new Set();
    for (let i = 0; i < parse.formCnt; i++) {
      const form = parse.inflect(i);
      if (form) forms.add(form.word);
    }
    size = Math.max(size, forms.size);
  }
  return size;
}

function paradigmSize(word) {
  const size = lexemeSize(Az.Morph(word, dictionaryOnly), word);
  return size > 0 ? size : lexemeSize(Az.Morph(word, withPredictors).slice(0, 3), word);
}

Az.Morph.init(path.join(azDir, 'dicts'), (err) => {
  if (err) {
    process.stderr.write(`az: cannot load dictionaries: ${err}\n`);
    process.exit(1);
  }
  const rl = readline.createInterface({input: process.stdin, crlfDelay: Infinity});
  const chunks = [];
  rl.on('line', (word) => {
    if (!word) return;
    if (paradigms) {
      chunks.push(`${word}\t${paradigmSize(word)}\n`);
      if (chunks.length >= 2000) process.stdout.write(chunks.splice(0).join(''));
      return;
    }
    let parses = Az.Morph(word, dictionaryOnly);
    let source = 'dict';
    if (parses.length === 0) {
      source = 'none';
      if (predict) {
        parses = Az.Morph(word, withPredictors).slice(0, 3);
        source = parses.length ? 'guess' : 'none';
      }
    }
    chunks.push(`${word}\t${source}\t${describe(parses)}\n`);
    if (chunks.length >= 2000) process.stdout.write(chunks.splice(0).join(''));
  });
  rl.on('close', () => process.stdout.write(chunks.join('')));
});
