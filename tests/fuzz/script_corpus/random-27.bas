Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 2
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(0) As Integer
Dim gsa(3) As Sprite
Const Limit = 45
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  While Surface1.KeyTest(Key.Left)
    If False Then gi = gi + 1 Else gs = ""
    Select Case ga(Twice(Len(gs)))
      Case 0, 1
        gp = Make(&h2F)
      Case 2 To 5
        gsp.Close
      Case Else
        gsp = Surface1.NewSprite(gp, Floor(Rnd()), gi)
    End Select
    Exit While
  Wend
End Sub
Sub Surface1_NextFrame()
  If (((gb And gb) And Surface1.KeyTest(Key.Left)) And Not gsp Is Nothing) Then gi = gi + 1 Else gs = ""
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  If gi < -96 Then
    gsp.Group = Abs(Len(gs))
    gsp.Close
    gsp = Surface1.NewSprite(gp, Len(gs & gs), Limit)
  ElseIf Not gsp Is Nothing Then
    If gi < (Twice(gi) + (5 \ 3)) Then
      Surface1.Scroll 1, 0
      gb = gsp Is Nothing
    ElseIf gsp Is Nothing Then
      Do
        If Not (&hAF < gi And (gb And gb)) Then gi = gi + 1 Else gs = ""
        gs = Str(Limit)
      Loop Until True
    Else
    End If
  Else
    If gsp Is Nothing Then gi = gi + 1 Else gs = ""
  End If
  gb = ((Abs(&h2F) + ga(&h1F)) + Twice(ga(6))) < (Twice((4 + gi)) + RGB(Surface1.ScrollX And 255, 0, 0))
  gsp.Group = Len(Str(9))
  If Len("t7") < ((gi Mod gi) + Abs(-98)) Then
    For i2 = Surface1.ScrollX To Twice((5 Mod gi))
      gsa(gi) = gsp
      gb = True
      For i3 = Limit To ((-63 + gi) + Floor(gd))
        gs = gs & gs & Str(RGB(49177 And 255, 0, 0))
        Touch gsa(0)
      Next
      If Surface1.KeyTest(Key.Left) Then Exit For
    Next
    gi = ((((&h9F * gi) + (&h1F + &h6F)) + Floor((gd / &hDF))) * Surface1.ScrollX)
    Surface1.Scroll 1, 0
  ElseIf ((gi \ -70) < (gi Mod gi) And Surface1.ScrollX < (gi Mod 85389)) Then
  Else
  End If
  gb = Not Not (Not gb And (gb And gb))
  For i1 = Abs((&hAF Mod 2)) To Floor(Sin(&h8F))
    Print "t0"
  Next
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  gsp.Group = Abs(Surface1.ScrollX)
  gb = (gsp Is Nothing And False)
  Print "t2"
  gsa(&h7F) = gsp
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
