GET
/System/Blockbout/firstScript.php?dev.Lead

