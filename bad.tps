function main() {
  Nope(1);
}
