# Sourced by the test scripts: each stage's wall time and result, and a table
# of them at the end, so a slow or failing stage shows in every log.

stages=()
stage_started=0
stage_name=
all_started=$(date +%s)

# begin NAME: starts a stage.
begin() { stage_name=$1; stage_started=$(date +%s); echo "=== $stage_name"; }

# end STATUS: records the stage begun last.
end() {
  local took=$(($(date +%s) - stage_started))
  stages+=("$(printf '%-44s %3d:%02d  %s' "$stage_name" $((took / 60)) $((took % 60)) \
    "$([ "$1" -eq 0 ] && echo ok || echo "failed ($1)")")")
  stage_name=
}

# stage_table STATUS: ends a stage left open (with STATUS) and prints the
# table, with the total.
stage_table() {
  local status=$1
  [ -n "$stage_name" ] && end "$status"
  local took=$(($(date +%s) - all_started))
  echo
  echo "stage                                          time  result"
  printf '%s\n' "${stages[@]}"
  printf '%-44s %3d:%02d  %s\n' total $((took / 60)) $((took % 60)) \
    "$([ "$status" -eq 0 ] && echo ok || echo "failed ($status)")"
}
